// Each command against the virtual board: what goes over the wire, what is
// printed, and the exit status.
#include <sys/file.h>

#include "board/board_port.h"
#include "tests/cli/board_fixture.h"
#include "res/string_table.h"
#include "tests/support/board_bytes.h"

namespace clitest {
namespace {

// One command line, the temperature the board is set to, and what must come of it: the exact bytes
// received by the board, the exact standard output, and a phrase to find on standard error.
struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    double temperature;
    Bytes wire;
    std::string out;
    std::string errHas;  // "" = nothing on standard error
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CommandCase; a failure then names the case instead of dumping the object.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter; BoardFixture already derives from ::testing::Test,
// and TestWithParam would bring in a second copy of it.
class Commands : public BoardFixture, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(Commands, PutTheirSequenceOnTheWire) {
    const CommandCase& c = GetParam();
    Board().SetTemperature(c.temperature);
    const Outcome o = Run(c.args, c.input);
    ASSERT_TRUE(o.exited) << o.err;
    // A warning does not change the status: the cases that expect text in errHas also end with 0.
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(testsupport::ReceivedBytes(Board()), c.wire);
    EXPECT_EQ(o.out, c.out);
    // A search for an empty string succeeds in any text, so a case that expects silence needs a
    // check of its own.
    if (c.errHas.empty())
        EXPECT_EQ(o.err, "");
    else
        EXPECT_NE(o.err.find(c.errHas), std::string::npos) << o.err;
}

// 45 characters, five past the 40 the LCD keeps; the letters at the end are exactly the part that
// must not reach the wire.
const std::string k45 = std::string(40, 'x') + "ABCDE";

// In the outputs cases a named output clears its bit in the high four bits and the low four stay
// 0: none gives 0xF0, PO4 clears 0x10 for 0xE0, PO7 clears 0x80 for 0x70. PO5 twice still gives
// 0xD0, since the bit is cleared, not subtracted. The LCD limit counts bytes, not characters: 39
// letters plus a kanji of two bytes would make 41, so the whole kanji is dropped and 39 are sent.
// The last argument makes each case name part of the test's name, so names must be unique and
// valid in an identifier.
INSTANTIATE_TEST_SUITE_P(
    Cli, Commands,
    ::testing::Values(
        CommandCase{"LcdGreeting",
                    {"lcd", std::string(res::kGreetingLine1), std::string(res::kGreetingLine2)},
                    "",
                    25,
                    LcdWire(res::kGreetingLine1, res::kGreetingLine2),
                    "",
                    ""},
        CommandCase{"LcdOneLineSendsAnEmptySecond", {"lcd", "ab"}, "", 25, LcdWire("ab", ""), "", ""},
        CommandCase{"LcdEmptyFirstLine", {"lcd", "", "ab"}, "", 25, LcdWire("", "ab"), "", ""},
        CommandCase{"LcdDashAfterEndOfOptions", {"lcd", "--", "-5 C"}, "", 25, LcdWire("-5 C", ""), "", ""},
        CommandCase{"LcdFromStandardInput", {"lcd", "-"}, "first\r\nsecond\n", 25, LcdWire("first", "second"), "", ""},
        CommandCase{"LcdFromStandardInputOneLine", {"lcd", "-"}, "only", 25, LcdWire("only", ""), "", ""},
        CommandCase{"LcdExtraInputLinesWarned",
                    {"lcd", "-"},
                    "a\nb\nc\n",
                    25,
                    LcdWire("a", "b"),
                    "",
                    "warning: the LCD has two lines"},
        CommandCase{"LcdLongLineCutAndWarned",
                    {"lcd", k45, "b"},
                    "",
                    25,
                    LcdWire(k45.substr(0, 40), "b"),
                    "",
                    "warning: line 1"},
        CommandCase{
            "LcdHalfWidthKatakana", {"lcd", "\uFF71\uFF72", "\uFF9F"}, "", 25, LcdWire("\xB1\xB2", "\xDF"), "", ""},
        CommandCase{"LcdCharacterWithoutCodeWarned",
                    {"lcd", "a\U0001F600b"},
                    "",
                    25,
                    LcdWire("a?b", ""),
                    "",
                    "warning: line 1: characters the LCD's code page lacks"},
        CommandCase{"LcdFromStandardInputConverted",
                    {"lcd", "-"},
                    "\uFF76\uFF9E\n\u00A5\n",
                    25,
                    LcdWire("\xB6\xDE", "\x5C"),
                    "",
                    ""},
        CommandCase{"LcdDoubleByteSentAndWarned",
                    {"lcd", "\uFF21\uFF22\uFF23"},
                    "",
                    25,
                    LcdWire("\x82\x60\x82\x61\x82\x62", ""),
                    "",
                    "warning: line 1: 3 double-byte character(s)"},
        CommandCase{"LcdLimitNeverSplitsACharacter",
                    {"lcd", std::string(39, 'a') + "\u65E5"},
                    "",
                    25,
                    LcdWire(std::string(39, 'a'), ""),
                    "",
                    "up to the last whole character"},
        CommandCase{"LcdPastTheVisibleColumnsWarned",
                    {"lcd", "ab", std::string(17, 'x')},
                    "",
                    25,
                    LcdWire("ab", std::string(17, 'x')),
                    "",
                    "warning: line 2 takes 17 columns: the LCD keeps 40 a line but shows only the first 16"},
        CommandCase{"OutputsNone", {"outputs", "none"}, "", 25, {CMD_WRITE_PORT, 0xF0}, "", ""},
        CommandCase{"OutputsPo4", {"outputs", "PO4"}, "", 25, {CMD_WRITE_PORT, 0xE0}, "", ""},
        CommandCase{"OutputsPo7", {"outputs", "PO7"}, "", 25, {CMD_WRITE_PORT, 0x70}, "", ""},
        CommandCase{
            "OutputsAllAnyCase", {"outputs", "po4", "PO5", "Po6", "pO7"}, "", 25, {CMD_WRITE_PORT, 0x00}, "", ""},
        CommandCase{"OutputsPo5Twice", {"outputs", "PO5", "PO5"}, "", 25, {CMD_WRITE_PORT, 0xD0}, "", ""},
        CommandCase{"Temp", {"temp"}, "", 25, kAdcWire, "25.0\n", ""},
        CommandCase{"TempPaddedAsTheDialog", {"temp"}, "", 5.3, kAdcWire, " 5.3\n", ""},
        CommandCase{"TempBelowZero", {"temp"}, "", -18, kAdcWire, "-18.0\n", ""},
        CommandCase{"TempRaw", {"temp", "--raw"}, "", 25, kAdcWire, "32768\n", ""},
        CommandCase{"OptionsAfterTheCommand", {"temp", "--speed", "9600"}, "", 25, kAdcWire, "25.0\n", ""}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(BoardFixture, LcdShowsTheTextOnTheBoard) {
    const Outcome o = Run({"lcd", "Hello", "World"});
    ASSERT_EQ(o.code, 0) << o.err;
    const sim::DeviceState s = Board().State();
    // The LCD shows 16 columns, so five letters are followed by eleven blanks.
    EXPECT_EQ(s.line1, "Hello" + std::string(11, ' '));
    EXPECT_EQ(s.line2, "World" + std::string(11, ' '));
    EXPECT_TRUE(s.displayOn && s.cursorOn);
}

TEST_F(BoardFixture, SpeedReachesTheLine) {
    for (const std::uint32_t baud : {4800u, 14400u, 57600u}) {
        const Outcome o = Run({"--speed", std::to_string(baud), "outputs", "none"});
        ASSERT_EQ(o.code, 0) << baud << o.err;
        EXPECT_EQ(Board().Settings().baud, baud);
    }
    // The loop left the line at 57600, so finding 38400 shows that the tool sets its default speed
    // rather than keeping what is there.
    const Outcome o = Run({"outputs", "none"});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(Board().Settings().baud, 38400u);
}

TEST_F(BoardFixture, ComNameFindsTheRegisteredBoard) {
    std::string error;
    ASSERT_EQ(Board().Register(3, &error), std::optional<std::string>("COM3")) << error;
    // RunCli rather than Run, which would put the board's own pty path in front; the name COM3 has
    // to be resolved through the registration above.
    const Outcome o = RunCli({"--port", "COM3", "temp"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "25.0\n");
    EXPECT_EQ(testsupport::ReceivedBytes(Board()), kAdcWire);
}

TEST_F(BoardFixture, DefaultPortIsCom1) {
    std::string error;
    ASSERT_EQ(Board().Register(1, &error), std::optional<std::string>("COM1")) << error;
    const Outcome o = RunCli({"outputs", "PO6"});
    EXPECT_EQ(o.code, 0) << o.err;
    // PO6 clears 0x40 of 0xF0, which leaves 0xB0.
    EXPECT_EQ(testsupport::ReceivedBytes(Board()), (Bytes{CMD_WRITE_PORT, 0xB0}));
}

TEST_F(BoardFixture, PortThatCannotBeOpenedExitsWithTwo) {
    const Outcome missing = RunCli({"--port", runtime_.Path() + "/no-such-device", "temp"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("No such file"), std::string::npos) << missing.err;

    // Held by another program: the board link's own exclusive open.
    const BoardPort held(Board().SlavePath(), 38400);
    ASSERT_TRUE(held.IsOpen());
    // The port stays taken by held while the tool runs in a process of its own, so the refusal has
    // to work between processes.
    const Outcome busy = Run({"temp"});
    EXPECT_EQ(busy.code, 2);
    EXPECT_NE(busy.err.find("busy"), std::string::npos) << busy.err;
    // The refused command must not send a byte on a line another program holds.
    EXPECT_TRUE(testsupport::ReceivedBytes(Board()).empty());
}

}  // namespace
}  // namespace clitest
