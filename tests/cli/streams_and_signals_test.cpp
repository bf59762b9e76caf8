// The tool under signals and awkward streams: a stop between a command byte
// and its operand, endless standard input, standard output that cannot be
// written or is blocked, and CSV appended to a file again and again.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <sys/wait.h>

#include <thread>

#include "board/board_port.h"
#include "tests/cli/board_fixture.h"
#include "tests/support/board_bytes.h"
#include "tests/support/file_text.h"

namespace clitest {
namespace {

using std::chrono::milliseconds;

// A signal sent while the board holds back the reply to a chosen byte, and the exact bytes the
// board may have seen by the end.
struct StopCase {
    const char* name;
    int signo;
    std::vector<std::string> args;
    // Counted from 0 over all bytes sent, so waiting for the byte to arrive means waiting for
    // commandByte + 1 bytes.
    std::size_t commandByte;  // whose reply is held back while the signal lands
    Bytes wire;               // everything sent: the pair in flight finished, nothing after
};

class StopBetweenCommandAndOperand : public BoardFixture, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopBetweenCommandAndOperand, FinishesThePairAndTheNextCommandIsUnderstood) {
    const StopCase& c = GetParam();
    Board().SetPacing(true);
    // The late reply opens a window of 400 ms in which the tool has sent a command byte and not
    // yet its operand. Without it the signal would land at a random point.
    Board().AddFault(sim::Fault::Late(c.commandByte, milliseconds(400)));
    CliProcess cli(OnBoard(c.args));
    // The signal may go out only once the command byte has arrived. With commandByte 3 this waits
    // for four bytes.
    ASSERT_TRUE(Board().WaitForReceived(c.commandByte + 1, milliseconds(5000)));
    cli.Signal(c.signo);
    const Outcome o = cli.Wait(milliseconds(5000));
    // A parent such as a shell can tell death by a signal from an exit status, so the tool has to
    // end by the signal itself once the pair is complete.
    EXPECT_FALSE(o.exited) << "ends as the signal would, exit " << o.code << " " << o.err;
    EXPECT_EQ(o.signal, c.signo);
    // Compared whole, which catches both a missing operand and any byte sent after the pair.
    EXPECT_EQ(testsupport::ReceivedBytes(Board()), c.wire);

    // The real proof that the pair was finished: a board still waiting for an operand would take
    // the first byte of this command for it, and the reading would fail. The fault goes first so
    // that it cannot delay this run.
    Board().ClearFaults();
    const Outcome next = Run({"temp"});
    EXPECT_EQ(next.code, 0) << next.err;
    EXPECT_EQ(next.out, "25.0\n");
}

// In LcdSigint byte 3 is the CMD_LCD_CHAR of the first letter, so 'a' still follows and 'b' does
// not. In LcdSigtermInTheSecondLine byte 9 is the CMD_LCD_CHAR behind the move to the second line,
// and its operand 'c' is the last byte.
INSTANTIATE_TEST_SUITE_P(
    Cli, StopBetweenCommandAndOperand,
    ::testing::Values(StopCase{"LcdSigint",
                               SIGINT,
                               {"lcd", "abcdefghijklmnop", "qrstuvwxyz"},
                               3,
                               {CMD_LCD_START, CMD_LCD_INSTRUCTION, LCD_DISPLAY_ON_CURSOR, CMD_LCD_CHAR, 'a'}},
                      StopCase{"LcdSigtermInTheSecondLine",
                               SIGTERM,
                               {"lcd", "ab", "cd"},
                               9,
                               {CMD_LCD_START, CMD_LCD_INSTRUCTION, LCD_DISPLAY_ON_CURSOR, CMD_LCD_CHAR, 'a',
                                CMD_LCD_CHAR, 'b', CMD_LCD_INSTRUCTION, LCD_SECOND_LINE, CMD_LCD_CHAR, 'c'}},
                      StopCase{"LcdSighup",
                               SIGHUP,
                               {"lcd", "abc"},
                               1,
                               {CMD_LCD_START, CMD_LCD_INSTRUCTION, LCD_DISPLAY_ON_CURSOR}},
                      StopCase{"OutputsSigterm", SIGTERM, {"outputs", "PO4"}, 0, {CMD_WRITE_PORT, 0xE0}},
                      StopCase{"TempSigint", SIGINT, {"temp"}, 0, kAdcWire}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(BoardFixture, LcdFromEndlessInputTakesTwoLinesAndGoes) {
    // With sh -c the words after the script become $0 and $1, so the paths need no quoting inside
    // it. The pipeline's status is that of its last command, the tool, and not that of yes.
    ChildProcess yes("/bin/sh", {"-c", "yes | exec \"$0\" --port \"$1\" lcd -", PELIDROMECTL_BINARY,
                                 Board().SlavePath()});
    // The wait has a limit because yes never stops by itself: a tool that read to the end of its
    // input would hang here.
    const int status = yes.Wait(milliseconds(10000));
    ASSERT_NE(status, -1) << "still reading standard input";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << " " << yes.Stderr();
    EXPECT_EQ(testsupport::ReceivedBytes(Board()), LcdWire("y", "y"));
    EXPECT_NE(yes.Stderr().find("input after the second line"), std::string::npos) << yes.Stderr();
}

TEST_F(BoardFixture, LcdReadsItsInputBeforeTakingThePort) {
    ChildProcess cli(PELIDROMECTL_BINARY, {"--port", Board().SlavePath(), "lcd", "-"});
    ASSERT_TRUE(cli.Input("first\n"));
    // Time for the tool to take in the first line and settle into waiting for the second, a state
    // that cannot be seen from outside.
    std::this_thread::sleep_for(milliseconds(300));
    // Another program may use the port while the tool waits for its input.
    EXPECT_TRUE(BoardPort(Board().SlavePath(), 38400).IsOpen()) << "the port is held while standard input is read";
    ASSERT_TRUE(cli.Input("second\n"));
    // The end of input tells the tool that no more is coming, and only then does it need the port.
    cli.CloseInput();
    const int status = cli.Wait(milliseconds(10000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << " " << cli.Stderr();
    EXPECT_EQ(testsupport::ReceivedBytes(Board()), LcdWire("first", "second"));
}

struct OutputCase {
    const char* name;
    std::vector<std::string> args;
    // Shell text appended to the command, hence a redirection in the shell's own syntax.
    const char* redirection;
    // Only the start of the system's error text, matched right behind the tool's own message.
    const char* cause;
};

class UnwritableOutput : public BoardFixture, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(UnwritableOutput, EndsTheCommandWithStatusSix) {
    const OutputCase& c = GetParam();
    std::vector<std::string> args = OnBoard(c.args);
    const Outcome o = RunCliRedirected(args, c.redirection);
    // The watch cases have no --count and would run for ever, so the failed write itself has to
    // end them.
    ASSERT_TRUE(o.exited) << "still running: a watch writing nowhere";
    EXPECT_EQ(o.code, 6) << o.err;
    EXPECT_NE(o.err.find(std::string("pelidromectl: cannot write standard output: ") + c.cause), std::string::npos)
        << o.err;
    // Nothing went to the port as if it were the output.
    EXPECT_LE(testsupport::ReceivedBytes(Board()).size(), kAdcWire.size());
}

// Every write to /dev/full fails for lack of space. With >&- descriptor 1 is closed, and the next
// file opened would get that lowest free number. Were that the serial port, the output would go to
// the board, which is why the test also limits the bytes received.
INSTANTIATE_TEST_SUITE_P(Cli, UnwritableOutput,
                         ::testing::Values(OutputCase{"WatchFull", {"watch"}, "> /dev/full", "No space left"},
                                           OutputCase{"WatchCsvFull", {"watch", "--csv"}, "> /dev/full", "No space"},
                                           OutputCase{"WatchClosed", {"watch"}, ">&-", "Bad file descriptor"},
                                           OutputCase{"TempFull", {"temp"}, "> /dev/full", "No space left"},
                                           OutputCase{"TempClosed", {"temp"}, ">&-", "Bad file descriptor"},
                                           OutputCase{"HelpFull", {"help"}, "> /dev/full", "No space left"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(BoardFixture, WatchBlockedOnAFullPipeStopsOnTheFirstSignal) {
    int pipeFds[2];
    // Without O_NONBLOCK the loop that fills the pipe would itself block on the full pipe.
    // O_CLOEXEC keeps the two ends out of the processes started below.
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK), 0);
    const std::string block(4096, 'x');
    // Ends when a write returns -1 because the pipe has no room left. Nobody reads from it, so it
    // stays full for both runs.
    while (write(pipeFds[1], block.data(), block.size()) > 0) {
    }
    // Opening the pipe through /proc gives a new open file without the O_NONBLOCK set above, so
    // the tool's write waits instead of failing.
    const std::string writeEnd = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(pipeFds[1]);
    for (const int signo : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signo);
        // Drops the bytes of the run before, so the wait below counts only this run's reading.
        Board().ClearTrace();
        CliProcess watch(OnBoard({"watch", "--interval", "0.2"}), "", writeEnd);
        // Once the whole reading is on the wire, the row is the next thing the tool has to write.
        ASSERT_TRUE(Board().WaitForReceived(kAdcWire.size(), milliseconds(5000)));
        std::this_thread::sleep_for(milliseconds(100));  // into the blocked write
        watch.Signal(signo);
        // Ignored, the signal leaves it blocked for good: any wait tells.
        const Outcome o = watch.Wait(milliseconds(5000));
        EXPECT_TRUE(o.exited) << "the first signal was ignored";
        // Stopping a watch is its normal end and gives 0, unlike lcd, outputs or temp, which end
        // by the signal.
        EXPECT_EQ(o.code, 0) << o.err;
    }
    // The read end stays open until here: with no reader left, the write would fail with a broken
    // pipe and not block.
    close(pipeFds[0]);
    close(pipeFds[1]);
}

TEST_F(BoardFixture, CsvAppendedTwiceReadsBackWithOneHeader) {
    const std::string file = runtime_.Path() + "/temperature.csv";
    // The first run finds an empty file and writes the header, the second finds rows and must
    // leave it out. A second header would be read as a fifth row, and the script below expects 2 x
    // 2 = 4.
    for (int run = 0; run < 2; ++run) {
        const Outcome o =
            RunCliRedirected(OnBoard({"watch", "--csv", "--count", "2", "--interval", "0.05"}), ">> '" + file + "'");
        ASSERT_EQ(o.code, 0) << o.err;
    }
    // Python's own CSV reader, as a user's script would read the file.
    const std::string check =
        "import csv, sys\n"
        "rows = list(csv.DictReader(open(sys.argv[1], newline='')))\n"
        "assert len(rows) == 4, rows\n"
        "for row in rows: float(row['celsius']); int(row['sample'])\n";
    // The script's file name is its sys.argv[1]. A failed assert or a cell that is no number ends
    // Python with a status other than 0.
    ChildProcess python("/usr/bin/python3", {"-c", check, file});
    const int status = python.Wait(milliseconds(10000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << python.Stderr() << "\n" << ReadFile(file);

    const std::string fresh = runtime_.Path() + "/fresh.csv";
    // A new file would get a header, so its absence is due to --no-header alone. One reading then
    // leaves exactly one line.
    const Outcome o = RunCliRedirected(OnBoard({"watch", "--csv", "--no-header", "--count", "1"}), "> '" + fresh + "'");
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(ReadFile(fresh).find("time,"), std::string::npos) << ReadFile(fresh);
    const std::string text = ReadFile(fresh);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

}  // namespace
}  // namespace clitest
