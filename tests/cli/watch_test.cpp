// watch: rows parsed back, failed readings as empty rows, the line's loss,
// and Ctrl-C leaving a complete file.
#include <signal.h>
#include <sys/stat.h>

#include <regex>
#include <sstream>

#include "sim/device_model.h"
#include "tests/cli/board_fixture.h"
#include "tests/support/board_bytes.h"
#include "tests/support/file_text.h"
#include "tests/support/readings_csv.h"
#include "tests/support/time_helpers.h"

namespace clitest {
namespace {

using std::chrono::milliseconds;

// Runs watch as a process against a simulated board and checks its rows, exit code, error text and
// the bytes the board received. The tests set a temperature, a mode or a fault on the board first,
// since the tool reads as soon as it starts. Short runs end by their count, while the open-ended
// ones write to a file that the test polls until enough rows are there, then sends SIGINT. The
// file is read again after the process has ended, so what the signal left behind is checked too.
const std::regex kIsoLocal(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}[+-]\d{2}:\d{2})");

TEST_F(BoardFixture, WatchCsvParsesBackToTheBoardsReadings) {
    Board().SetTemperature(30.0);
    // The simulator's own conversion gives the expected sample, so the test holds no second copy
    // of the formula.
    const std::uint16_t sample = sim::SampleForTemperature(30.0);
    const Outcome o = Run({"watch", "--csv", "--count", "3", "--interval", "0.2"});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "");
    const auto rows = ParseCsv(o.out);
    ASSERT_EQ(rows.size(), 3u) << o.out;
    for (const auto& row : rows) {
        EXPECT_TRUE(std::regex_match(row.time, kIsoLocal)) << row.time;
        EXPECT_EQ(row.sample, std::to_string(sample));
        EXPECT_EQ(row.celsius, "30.0");
    }
    // ISO 8601 with a fixed offset sorts as text; the interval lies between.
    EXPECT_LT(rows[0].time, rows[1].time);
    EXPECT_LT(rows[1].time, rows[2].time);
    // Three readings and no other byte went over the line.
    EXPECT_EQ(testsupport::ReceivedBytes(Board()), Repeat(kAdcWire, 3));
    // Three rows have two intervals between them, 2 x 0.2 s = 400 ms. There is no upper bound, so
    // a slow machine does not fail the test.
    EXPECT_GE(o.took, milliseconds(400));
}

TEST_F(BoardFixture, WatchPlainRowsShowTheDialogsFormat) {
    Board().SetTemperature(5.3);
    const Outcome o = Run({"watch", "--count", "2", "--interval", "0.05"});
    ASSERT_EQ(o.code, 0) << o.err;
    std::istringstream in(o.out);
    std::string time, value, line;
    int rows = 0;
    while (std::getline(in, line)) {
        ++rows;
        const auto space = line.find(' ');
        ASSERT_NE(space, std::string::npos) << line;
        EXPECT_TRUE(std::regex_match(line.substr(0, space), kIsoLocal)) << line;
        // The first space separates the columns and the second pads the value: 5.3 is printed as
        // wide as 25.0.
        EXPECT_EQ(line.substr(space + 1), " 5.3") << line;
    }
    // With no output the loop above would check nothing, so the rows are counted as well.
    EXPECT_EQ(rows, 2);
}

TEST_F(BoardFixture, WatchGoesOnAfterAFailedReading) {
    // The second reading's command byte gets a reply the protocol does not know.
    Board().AddFault(sim::Fault::Garbage(2, 0x55));
    const Outcome o = Run({"watch", "--csv", "--count", "3", "--interval", "0.05"});
    // The third reading succeeds, yet the exit code still tells of the failed one.
    EXPECT_EQ(o.code, 3) << o.err;
    const auto rows = ParseCsv(o.out);
    ASSERT_EQ(rows.size(), 3u) << o.out;
    EXPECT_EQ(rows[0].celsius, "25.0");
    EXPECT_TRUE(std::regex_match(rows[1].time, kIsoLocal));
    EXPECT_EQ(rows[1].celsius, "");
    EXPECT_EQ(rows[1].sample, "");
    EXPECT_EQ(rows[2].celsius, "25.0");
    EXPECT_NE(o.err.find("unexpected reply"), std::string::npos) << o.err;
}

TEST_F(BoardFixture, WatchEndsWhenTheLineIsGone) {
    // A reading sends two bytes, so offset 2 is the start of the second reading; the first one
    // completes.
    Board().AddFault(sim::Fault::At(sim::Fault::Kind::HangUp, 2));
    const Outcome o = Run({"watch", "--csv", "--count", "10", "--interval", "0.05"});
    EXPECT_EQ(o.code, 5) << o.err;
    const auto rows = ParseCsv(o.out);
    // The reading that met the hang-up still gets its row, then watch stops far short of its count
    // of 10.
    ASSERT_EQ(rows.size(), 2u) << o.out;
    EXPECT_EQ(rows[0].celsius, "25.0");
    EXPECT_EQ(rows[1].celsius, "");
    EXPECT_NE(o.err.find("I/O error"), std::string::npos) << o.err;
}

// Counts line ends, so a row that is still being written does not count yet.
int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// The adapter pulled and plugged in again under a long watch: empty rows
// while it is out, readings again once it is back, the file complete.
TEST_F(BoardFixture, WatchReconnectsOnceTheLineIsBack) {
    std::string error;
    ASSERT_EQ(Board().Register(4, &error), std::optional<std::string>("COM4")) << error;
    Board().AddFault(sim::Fault::At(sim::Fault::Kind::HangUp, 4));  // the third reading
    const std::string file = runtime_.Path() + "/reconnect.csv";
    CliProcess watch({"--port", "COM4", "watch", "--csv", "--reconnect", "--interval", "0.1"}, "", file);
    const auto waitForRows = [&](int lines) {
        return WaitFor([&] { return CountLines(ReadFile(file)) >= lines; }, std::chrono::seconds(10), milliseconds(20));
    };
    ASSERT_TRUE(waitForRows(1 + 6));  // two readings, the gone one, three while unplugged
    // Cleared before the plug goes in: afterwards, bytes of a reading already begun on the new
    // line could be lost from the trace.
    Board().ClearTrace();
    ASSERT_TRUE(Board().PlugIn(&error)) << error;
    // Rows may have been added since the wait above, so the three further rows are counted from
    // here.
    const int pluggedAt = CountLines(ReadFile(file));
    ASSERT_TRUE(waitForRows(pluggedAt + 3));
    watch.Signal(SIGINT);
    const Outcome o = watch.Wait(milliseconds(15000));
    ASSERT_TRUE(o.exited) << "signal " << o.signal << " " << o.err;
    EXPECT_EQ(o.code, 5) << o.err;  // that of the last failed reading
    const auto rows = ParseCsv(ReadFile(file));
    // Guards the fixed indexes and size() - 2 used below.
    ASSERT_GE(rows.size(), 8u);
    EXPECT_EQ(rows[0].celsius, "25.0");
    EXPECT_EQ(rows[1].celsius, "25.0");
    for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(rows[i].celsius, "") << i;
    // A row each interval all along, and readings again at the end.
    for (const auto& row : rows) EXPECT_TRUE(std::regex_match(row.time, kIsoLocal)) << row.time;
    EXPECT_EQ(rows.back().celsius, "25.0");
    EXPECT_EQ(rows[rows.size() - 2].celsius, "25.0");
    EXPECT_NE(o.err.find("I/O error"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("open again, reading on"), std::string::npos) << o.err;
    // The new line saw whole readings only.
    const Bytes received = testsupport::ReceivedBytes(Board());
    // The division rounds down, so a broken reading shows: 7 received bytes would be compared with
    // 3 x 2 = 6.
    EXPECT_EQ(received, Repeat(kAdcWire, static_cast<int>(received.size() / kAdcWire.size())));
}

TEST_F(BoardFixture, CtrlCEndsWatchWithTheFileComplete) {
    const std::string file = runtime_.Path() + "/watch.csv";
    CliProcess watch(OnBoard({"watch", "--csv", "--interval", "0.1"}), "", file);
    // Four lines are the header and three rows. A wait that runs out shows in the row count
    // checked below.
    WaitFor([&] { return CountLines(ReadFile(file)) >= 4; }, std::chrono::seconds(10), milliseconds(20));
    watch.Signal(SIGINT);
    const Outcome o = watch.Wait(milliseconds(15000));
    ASSERT_TRUE(o.exited) << "signal " << o.signal << " " << o.err;
    EXPECT_EQ(o.code, 0) << o.err;
    // Ending by Ctrl-C is no error: code 0 and not a word on standard error.
    EXPECT_EQ(o.err, "");
    const std::string text = ReadFile(file);
    const auto rows = ParseCsv(text);
    ASSERT_GE(rows.size(), 3u) << text;
    for (const auto& row : rows) EXPECT_EQ(row.celsius, "25.0") << text;
    // Every reading begun was finished and written.
    EXPECT_EQ(testsupport::ReceivedBytes(Board()), Repeat(kAdcWire, static_cast<int>(rows.size())));
}

TEST_F(BoardFixture, CtrlCDuringASilentReadingStillEndsCleanly) {
    Board().SetMode(sim::Mode::Silent);
    const std::string file = runtime_.Path() + "/watch.csv";
    CliProcess watch(OnBoard({"watch", "--csv"}), "", file);
    // Waiting for the first byte makes sure that the signal arrives while a reading is under way;
    // sent earlier, it could end watch before there was a row to check.
    ASSERT_TRUE(Board().WaitForReceived(1, milliseconds(5000)));
    watch.Signal(SIGINT);
    const Outcome o = watch.Wait(milliseconds(15000));
    ASSERT_TRUE(o.exited) << "signal " << o.signal;
    // The interrupted reading counts as failed and still leaves its one empty row.
    EXPECT_EQ(o.code, 3) << o.err;
    const auto rows = ParseCsv(ReadFile(file));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].celsius, "");
}

}  // namespace
}  // namespace clitest
