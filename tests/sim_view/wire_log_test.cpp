// The wire log: bytes and line events in, exchanges out as rows of text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/view/wire_log.h"

namespace {

using Clock = std::chrono::steady_clock;
using Dir = sim::TraceEntry::Direction;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// A script of the line: 'P' bytes from the PC, 'B' bytes from the board.
struct Byte {
    char from;
    std::uint8_t value;
};

// Stamps the bytes one microsecond apart, the first at t0 + 1 µs and the seventh at t0 + 7 µs. The
// times expected further down, such as 0.000001 and 0.000007, come from this. Any sender other
// than 'P' counts as the board.
std::vector<sim::TraceEntry> Trace(Clock::time_point t0, const std::vector<Byte>& script) {
    std::vector<sim::TraceEntry> out;
    int i = 0;
    for (const Byte& b : script)
        out.push_back({t0 + microseconds(++i), b.from == 'P' ? Dir::FromProgram : Dir::ToProgram, b.value});
    return out;
}

// Short names keep the byte tables below readable.
constexpr char P = 'P', B = 'B';

// The columns compared for each row. The time is left out, and has a test of its own.
struct Expected {
    const char* sent;
    const char* answered;
    const char* meaning;
};

// One script of bytes and the rows it must produce, in order. A script may end in the middle of an
// exchange.
struct DecodeCase {
    const char* name;
    std::vector<Byte> script;
    std::vector<Expected> rows;
};

// googletest finds this by argument-dependent lookup and prints the case's name instead of dumping
// its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class Decodes : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decodes, EachExchangeAsOneRow) {
    const DecodeCase& c = GetParam();
    const auto t0 = Clock::now();
    sim::WireLog log(t0);
    // The whole script goes in with one call; splitting an exchange over several calls is tested
    // separately below.
    log.Append(Trace(t0, c.script));
    // ASSERT, because the loop indexes the log's rows by the expected count and would run past the
    // end if there were fewer.
    ASSERT_EQ(log.Rows().size(), c.rows.size());
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r);
        EXPECT_EQ(log.Rows()[r].sent, c.rows[r].sent);
        EXPECT_EQ(log.Rows()[r].answered, c.rows[r].answered);
        EXPECT_EQ(log.Rows()[r].meaning, c.rows[r].meaning);
    }
}

// Some expected texts can be worked out from the bytes. ADC data comes low byte first, so 00 80 is
// 0x8000, or 32768. In an output byte a clear bit means lit: B0 is 1011 0000, where bit 6 is the
// clear one of the upper four, hence PO6; 50 is 0101 0000, hence PO5 and PO7. After a rejection no
// operand is awaited, so a re-sent 41 is read as a command, whereas after one repeat request it is
// still the operand.
INSTANTIATE_TEST_SUITE_P(
    WireLog, Decodes,
    testing::Values(
        DecodeCase{"LcdChar", {{P, 0xD9}, {B, 0xFA}, {P, 0x41}, {B, 0xFA}}, {{"D9 41", "FA FA", "LCD char 'A' (41)"}}},
        DecodeCase{"LcdCharFromTheBoardsRom",
                   {{P, 0xD9}, {B, 0xFA}, {P, 0xB1}, {B, 0xFA}, {P, 0xD9}, {B, 0xFA}, {P, 0x5C}, {B, 0xFA}},
                   {{"D9 B1", "FA FA", "LCD char 'ｱ' (B1)"}, {"D9 5C", "FA FA", "LCD char '¥' (5C)"}}},
        DecodeCase{"LcdStartAndInstructions",
                   {{P, 0xD5},
                    {B, 0xFA},
                    {P, 0xD7},
                    {B, 0xFA},
                    {P, 0x0E},
                    {B, 0xFA},
                    {P, 0xD7},
                    {B, 0xFA},
                    {P, 0xC0},
                    {B, 0xFA}},
                   {{"D5", "FA", "LCD start"},
                    {"D7 0E", "FA FA", "LCD instruction 0E: display on, cursor shown"},
                    {"D7 C0", "FA FA", "LCD instruction C0: go to line 2, column 1"}}},
        DecodeCase{"OutputBytes",
                   {{P, 0xDD},
                    {B, 0xFA},
                    {P, 0xB0},
                    {B, 0xFA},
                    {P, 0xDD},
                    {B, 0xFA},
                    {P, 0xF0},
                    {B, 0xFA},
                    {P, 0xDD},
                    {B, 0xFA},
                    {P, 0x50},
                    {B, 0xFA}},
                   {{"DD B0", "FA FA", "output byte B0: PO6 lit"},
                    {"DD F0", "FA FA", "output byte F0: none lit"},
                    {"DD 50", "FA FA", "output byte 50: PO5, PO7 lit"}}},
        DecodeCase{"AdcReading",
                   {{P, 0xD3}, {B, 0xFA}, {P, 0x00}, {B, 0xFA}, {B, 0x00}, {B, 0x80}},
                   {{"D3 00", "FA FA 00 80", "ADC channel 0 → 32768 (25.0 °C)"}}},
        DecodeCase{"RepeatOfTheCommandByte",
                   {{P, 0xD9}, {B, 0xFE}, {P, 0xD9}, {B, 0xFA}, {P, 0x41}, {B, 0xFA}},
                   {{"D9", "FE", "LCD char: repeat requested"}, {"D9 41", "FA FA", "LCD char 'A' (41)"}}},
        // The re-sent operand is an operand, not a command.
        DecodeCase{"RepeatOfTheOperand",
                   {{P, 0xD9}, {B, 0xFA}, {P, 0x41}, {B, 0xFE}, {P, 0x41}, {B, 0xFA}},
                   {{"D9 41", "FA FE", "LCD char 'A' (41): repeat requested"}, {"41", "FA", "LCD char 'A' (41)"}}},
        // Asked twice, the program gives up: the next byte is a command.
        DecodeCase{"OperandRepeatedTwice",
                   {{P, 0xD9}, {B, 0xFA}, {P, 0x41}, {B, 0xFE}, {P, 0x41}, {B, 0xFE}, {P, 0xD5}, {B, 0xFA}},
                   {{"D9 41", "FA FE", "LCD char 'A' (41): repeat requested"},
                    {"41", "FE", "LCD char 'A' (41): repeat requested"},
                    {"D5", "FA", "LCD start"}}},
        DecodeCase{"Rejections",
                   {{P, 0xDD}, {B, 0xF1}, {P, 0xD9}, {B, 0xFA}, {P, 0x41}, {B, 0xF1}, {P, 0x41}, {B, 0xF1}},
                   {{"DD", "F1", "output byte: rejected"},
                    {"D9 41", "FA F1", "LCD char 'A' (41): rejected"},
                    {"41", "F1", "unknown command (41): rejected"}}},
        DecodeCase{"NoReplyUntilTheNextByte",
                   {{P, 0xD5}, {P, 0xD9}, {B, 0xFA}, {P, 0x42}, {P, 0xD5}, {B, 0xFA}},
                   {{"D5", "", "LCD start: no reply"},
                    {"D9 42", "FA", "LCD char 'B' (42): no reply"},
                    {"D5", "FA", "LCD start"}}},
        DecodeCase{"ShortAdcData",
                   {{P, 0xD3}, {B, 0xFA}, {P, 0x00}, {B, 0xFA}, {B, 0x34}, {P, 0xD5}, {B, 0xFA}},
                   {{"D3 00", "FA FA 34", "ADC channel 0: 1 of 2 data bytes"}, {"D5", "FA", "LCD start"}}},
        DecodeCase{"UnexpectedReply", {{P, 0xD5}, {B, 0x00}}, {{"D5", "00", "LCD start: unexpected reply (00)"}}},
        DecodeCase{"UnaskedBytes",
                   {{B, 0x41}, {B, 0x42}, {P, 0xD5}, {B, 0xFA}, {B, 0x13}},
                   {{"", "41 42", "sent unasked"}, {"D5", "FA", "LCD start"}, {"", "13", "sent unasked"}}},
        DecodeCase{"UnfinishedExchangeShowsWhatIsAwaited",
                   {{P, 0xD3}, {B, 0xFA}, {P, 0x00}, {B, 0xFA}},
                   {{"D3 00", "FA FA", "ADC channel 0 …"}}}),
    [](const testing::TestParamInfo<DecodeCase>& param) { return param.param.name; });

TEST(WireLog, TimesCountFromTheProgramsOpenAndLineEventsHaveRows) {
    const auto t0 = Clock::now();
    sim::WireLog log(t0);
    const auto opened = t0 + milliseconds(1000);
    log.Append(Trace(t0, {{B, 0x13}}));  // before any open: from the board's start
    // The byte and the opening arrive in one call, and the log must order them by time: the
    // opening at 1 s gets its row first. The byte comes 500 ms and 1 µs later, so it shows as
    // 0.500001, counted from the opening and not from t0.
    log.Append(Trace(opened + milliseconds(500), {{P, 0xD5}}), {{opened, sim::LineEvent::Kind::ProgramOpened}});
    // The close cuts off the exchange it interrupts.
    log.Append({}, {{opened + milliseconds(700), sim::LineEvent::Kind::ProgramClosed},
                    {opened + milliseconds(800), sim::LineEvent::Kind::Unplugged},
                    {opened + milliseconds(900), sim::LineEvent::Kind::PluggedIn}});
    // Time and meaning of each row. The count restarts at the opening, so the second row shows a
    // smaller time than the first. Closing, unplugging and plugging in do not restart it.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"0.000001", "sent unasked"},
        {"0.000000", "The program opened the port"},
        {"0.500001", "LCD start: no reply"},
        {"0.700000", "The program closed the port"},
        {"0.800000", "Unplugged: the program's reads and writes fail"},
        {"0.900000", "Plugged in: the port can be opened again"},
    };
    // Stops here on a wrong count, since the loop below reads one log row for each expected one.
    ASSERT_EQ(log.Rows().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(log.Rows()[i].time, expected[i].first) << "row " << i;
        EXPECT_EQ(log.Rows()[i].meaning, expected[i].second) << "row " << i;
    }
}

// The two Expire calls bracket the waiting limit: at 1900 ms the exchange is still open, at 2100
// ms it is closed as unanswered. The exact limit between them is not pinned down.
TEST(WireLog, ExpiresAReplyTheProgramNoLongerWaitsFor) {
    const auto t0 = Clock::now();
    sim::WireLog log(t0);
    log.Append(Trace(t0, {{P, 0xD5}}));
    log.Expire(t0 + milliseconds(1900));
    EXPECT_EQ(log.Rows().back().meaning, "LCD start …");
    log.Expire(t0 + milliseconds(2100));
    EXPECT_EQ(log.Rows().back().meaning, "LCD start: no reply");
    // The late reply reaches nobody the program is waiting on.
    log.Append(Trace(t0 + milliseconds(2500), {{B, 0xFA}}));
    // The late reply must not reopen the expired row, so it gets a second row as a byte nobody
    // asked for.
    ASSERT_EQ(log.Rows().size(), 2u);
    EXPECT_EQ(log.Rows()[1].meaning, "sent unasked");
}

TEST(WireLog, DropsTheOldestRowsAndKeepsTheOpenExchange) {
    const auto t0 = Clock::now();
    // The second argument caps the log at two rows.
    sim::WireLog log(t0, 2);
    // Three exchanges against a limit of two: the oldest row goes, and Append returns how many
    // were dropped. The last exchange, D9, still awaits its operand, and its row has just moved
    // from index 2 to index 1.
    EXPECT_EQ(log.Append(Trace(t0, {{P, 0xD5}, {B, 0xFA}, {P, 0xD5}, {B, 0xFA}, {P, 0xD9}, {B, 0xFA}})), 1u);
    // The reply and operand still land in the row that was moved up.
    log.Append(Trace(t0 + milliseconds(1), {{P, 0x41}, {B, 0xFA}}));
    ASSERT_EQ(log.Rows().size(), 2u);
    EXPECT_EQ(log.Rows()[1].meaning, "LCD char 'A' (41)");
    EXPECT_EQ(log.Rows()[1].sent, "D9 41");

    // Leaves a new D9 waiting for its operand when the log is cleared.
    log.Append(Trace(t0 + milliseconds(2), {{P, 0xD9}, {B, 0xFA}}));
    log.Clear();
    log.Append(Trace(t0 + milliseconds(3), {{P, 0x42}, {B, 0xFA}}));
    // Clear removes the rows but not the decoder's place in the exchange: 42 is still read as the
    // operand of D9. Had that been forgotten, it would show as an unknown command.
    ASSERT_EQ(log.Rows().size(), 1u);
    EXPECT_EQ(log.Rows()[0].meaning, "LCD char 'B' (42)");
}

TEST(WireLog, SavesTheRowsAsShownAndReportsWhyItCannot) {
    const auto t0 = Clock::now();
    sim::WireLog log(t0);
    log.Append(Trace(t0, {{P, 0xD3}, {B, 0xFA}, {P, 0x00}, {B, 0xFA}, {B, 0x00}, {B, 0x80}, {P, 0xD5}, {B, 0xF1}}));
    // The process id keeps test runs going on at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("wire-log-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string error;
    ASSERT_TRUE(log.Save((dir / "log.txt").string(), &error)) << error;
    std::stringstream text;
    {
        // Closed before the directory goes: Windows removes no open file.
        std::ifstream in(dir / "log.txt", std::ios::binary);
        text << in.rdbuf();
    }
    // Compares the whole file, header and padding included. Each row carries the time of its first
    // byte: the ADC exchange takes up bytes one to six, so the next row starts at 0.000007.
    EXPECT_EQ(text.str(),
              "   Time (s)  PC sent  Board answered  Meaning\n"
              "   0.000001  D3 00    FA FA 00 80     ADC channel 0 → 32768 (25.0 °C)\n"
              "   0.000007  D5       F1              LCD start: rejected\n");

    // Save does not create a missing parent directory; it returns false and puts the reason in
    // error.
    EXPECT_FALSE(log.Save((dir / "missing" / "log.txt").string(), &error));
    EXPECT_FALSE(error.empty());
    std::filesystem::remove_all(dir);
}

}  // namespace
