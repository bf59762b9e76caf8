// Runs the built pelidrome-board as a user would.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "board/board_link.h"
#include "board/board_port.h"
#include "board/port/port_names_posix.h"
#include "sim/port_registration.h"
#include "tests/sim/program_side.h"
#include "tests/support/temp_runtime_dir.h"
#include "tests/support/time_helpers.h"
#include "tests/support/child_process.h"
#include "tests/support/xvfb_server.h"

namespace {

using simtest::Bytes;
using std::chrono::milliseconds;

// In English unless the case asks for a language.
ChildOptions Environment(std::vector<std::string> unset, std::vector<std::pair<std::string, std::string>> set) {
    // Works on its own copies of both lists, so callers can pass temporaries. LANGUAGE is dropped
    // on each run because gettext prefers it to LC_ALL once a locale other than C is in force; a
    // developer's own setting would then change the messages the tests look for.
    ChildOptions options;
    options.unset = std::move(unset);
    options.unset.push_back("LANGUAGE");
    // The default goes in first and the caller's pairs after it. SpeaksTheLocalesLanguage passes a
    // second LC_ALL and depends on the later entry winning, so keep this order.
    options.set = {{"LC_ALL", "C"}};
    for (auto& variable : set) options.set.push_back(std::move(variable));
    return options;
}

// pelidrome-board, with environment variables left out or set.
class BoardProcess : public ChildProcess {
public:
    explicit BoardProcess(const std::vector<std::string>& args, std::vector<std::string> unset = {},
                          std::vector<std::pair<std::string, std::string>> set = {})
        : ChildProcess(PELIDROME_BOARD_BINARY, args, Environment(std::move(unset), std::move(set))) {}
};

// Uses lstat rather than stat because a port's entry is a symlink. A link whose pty is gone still
// counts as existing here; stat would follow it, fail, and make a leftover entry look removed.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// For the case where a test signals the board without waiting for its exit: the entry is looked at
// every 10 ms until it is gone or the time is up.
bool GoneWithin(const std::string& path, milliseconds timeout) {
    return WaitFor([&] { return !Exists(path); }, timeout, milliseconds(10));
}

// An X server of the test's own, to take away from a board.
class PrivateXvfb {
public:
    PrivateXvfb() : server_(StartXvfb("800x600x24", -1)) {}
    ~PrivateXvfb() { Kill(); }
    const std::string& Display() const { return server_.display; }
    void Kill() {
        // Makes a second call harmless: a test may call Kill itself and the destructor calls it
        // again. It also covers a server that never started, since kill with 0 or a negative pid
        // would signal a whole group of processes.
        if (server_.pid <= 0) return;
        kill(server_.pid, SIGKILL);
        // Blocks until the server is really gone and reaps it, so the pid may be reused from here
        // on. That is why the stored pid is cleared next.
        waitpid(server_.pid, nullptr, 0);
        server_.pid = -1;
    }

private:
    XvfbServer server_;
};

TEST(BoardCli, RegistersShowsTheLcdAndLeavesOnSigint) {
    // Declared before the board here and in the other tests, so the directory is there when the
    // board starts and, as locals are destroyed in reverse order, outlives the process object.
    testsupport::TempRuntimeDir runtime;
    BoardProcess board({"--headless", "--temperature", "30"});
    ASSERT_TRUE(board.WaitForOutput("Virtual board on COM1 (/dev/pts/", milliseconds(3000))) << board.Stdout();
    const std::string entry = runtime.PortDir() + "/COM1";
    ASSERT_TRUE(Exists(entry));
    EXPECT_NE(board.Stdout().find("Temperature 30.0"), std::string::npos) << board.Stdout();

    simtest::ProgramSide line(entry);
    ASSERT_TRUE(line.IsOpen());
    // Each byte waits for its 0xFA before the next is sent. The results below can be traced from
    // the list: 0xD9 precedes each of '2', '5', 0xDF and 'C', which gives the row "25°C" with 0xDF
    // shown as the degree sign, and 0xDD followed by 0x70 gives the outputs line.
    for (std::uint8_t b : Bytes{0xD5, 0xD7, 0x0E, 0xD9, '2', 0xD9, '5', 0xD9, 0xDF, 0xD9, 'C', 0xDD, 0x70}) {
        ASSERT_TRUE(line.Write({b}));
        ASSERT_EQ(line.Read(1, milliseconds(1000)), Bytes{0xFA});
    }
    EXPECT_TRUE(board.WaitForOutput("LCD: [25°C            ]", milliseconds(2000))) << board.Stdout();
    EXPECT_TRUE(board.WaitForOutput("Outputs 0x70: lit PO7", milliseconds(2000))) << board.Stdout();
    ASSERT_TRUE(board.Input("t 56.4\n"));
    EXPECT_TRUE(board.WaitForOutput("Temperature 56.4 °C", milliseconds(2000))) << board.Stdout();
    // Both rows of every LCD print, display off at the start and on later,
    // begin in the same column.
    std::istringstream lines(board.Stdout());
    int prints = 0;
    // A line that starts with "LCD" is taken as the first row and the line after it as the second.
    // With "LCD: [" the bracket is at offset 5, so the second row needs five characters before its
    // own. The degree sign takes two bytes but comes after the bracket, so byte offsets still
    // compare correctly.
    for (std::string first, next; std::getline(lines, first);) {
        if (first.rfind("LCD", 0) != 0 || !std::getline(lines, next)) continue;
        ++prints;
        EXPECT_EQ(next.find('['), first.find('[')) << first << "\n" << next;
    }
    // Keeps the loop from passing without having compared anything: at least the print at the
    // start and one later print must have been found.
    EXPECT_GE(prints, 2) << board.Stdout();

    board.Signal(SIGINT);
    const int status = board.Wait(milliseconds(3000));
    // WIFEXITED is false for a process the signal itself killed, so this shows that the board
    // caught SIGINT and ended by its own exit path, the one that removes the entry.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(Exists(entry));
}

TEST(BoardCli, LeavesOnSigtermAndTracesBytes) {
    testsupport::TempRuntimeDir runtime;
    // The fault strikes the first byte received: 0xD5 is answered with 0xF1 here, where the test
    // above gets 0xFA for the same byte.
    BoardProcess board({"--headless", "--port", "COM4", "--trace", "--fault", "reject@0"});
    ASSERT_TRUE(board.WaitForOutput("Virtual board on COM4", milliseconds(3000))) << board.Stdout();
    simtest::ProgramSide line(runtime.PortDir() + "/COM4");
    ASSERT_TRUE(line.Write({0xD5}));
    EXPECT_EQ(line.Read(1, milliseconds(1000)), Bytes{0xF1});
    EXPECT_TRUE(board.WaitForOutput("board -> PC F1", milliseconds(2000))) << board.Stdout();
    // Looked up without a wait: the trace of the incoming byte is expected to be out by the time
    // that of its reply is.
    EXPECT_NE(board.Stdout().find("PC -> board D5"), std::string::npos);
    board.Signal(SIGTERM);
    const int status = board.Wait(milliseconds(3000));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(Exists(runtime.PortDir() + "/COM4"));
}

TEST(BoardCli, ReportsATakenPort) {
    testsupport::TempRuntimeDir runtime;
    // Has to stay alive until the second board has given up. A name is only taken while its holder
    // runs; ARegistrationDiesWithItsBoard shows a dead board's name being claimed again.
    BoardProcess first({"--headless", "--port", "COM2"});
    ASSERT_TRUE(first.WaitForOutput("Virtual board on COM2", milliseconds(3000)));
    BoardProcess second({"--headless", "--port", "COM2"});
    const int status = second.Wait(milliseconds(3000));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(second.Stderr().find("COM2 is taken"), std::string::npos) << second.Stderr();
}

TEST(BoardCli, ReportsAnUntrustedDirectory) {
    testsupport::TempRuntimeDir runtime;
    ASSERT_EQ(mkdir(runtime.PortDir().c_str(), 0777), 0);
    // mkdir's mode is cut down by the umask: with 022, 0777 becomes 0755 and the directory would
    // not be writable by everyone. chmod is not subject to the umask, so it sets the full mode
    // this case needs.
    ASSERT_EQ(chmod(runtime.PortDir().c_str(), 0777), 0);
    BoardProcess board({"--headless"});
    const int status = board.Wait(milliseconds(3000));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(board.Stderr().find(runtime.PortDir()), std::string::npos) << board.Stderr();
}

// A board killed outright leaves its link behind; the kernel hands its pty
// number to the next program that asks, perhaps someone's terminal.
TEST(BoardCli, ARegistrationDiesWithItsBoard) {
    testsupport::TempRuntimeDir runtime;
    const std::string entry = runtime.PortDir() + "/COM200";  // falls back to a ttyS that does not exist
    std::string oldPty;
    {
        BoardProcess killed({"--headless", "--port", "COM200"});
        // Waits for the closing bracket and line end rather than the start of the message, so the
        // whole pty path has arrived before it is cut out below.
        ASSERT_TRUE(killed.WaitForOutput(")\n", milliseconds(3000))) << killed.Stdout();
        const auto open = killed.Stdout().find("(/dev/pts/");
        ASSERT_NE(open, std::string::npos) << killed.Stdout();
        // Takes what stands between the brackets. With '(' at 30 and ')' at 41 the length is 41 -
        // 30 - 1 = 10, which is "/dev/pts/7".
        oldPty = killed.Stdout().substr(open + 1, killed.Stdout().find(')', open) - open - 1);
        killed.Signal(SIGKILL);
        // SIGKILL cannot be caught, so the board had no chance to tidy up. Waiting for its end
        // matters too: the kernel frees the pty number only when the board's side is closed.
        ASSERT_TRUE(WIFSIGNALED(killed.Wait(milliseconds(3000))));
    }
    ASSERT_TRUE(Exists(entry));

    // Someone else's terminal on the dead board's pty number: the lowest free
    // number is handed out, so a few opens get it unless another process does.
    std::vector<int> masters;
    int stranger = -1;
    for (int i = 0; i < 64 && stranger < 0; ++i) {
        const int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(m, 0);
        masters.push_back(m);
        char name[64];
        // The three results are joined with OR, so the sum is 0 only if each call returned 0.
        ASSERT_EQ(grantpt(m) | unlockpt(m) | ptsname_r(m, name, sizeof name), 0);
        if (oldPty == name) stranger = m;
    }
    if (stranger < 0) {  // taken by another process meanwhile: move the link there instead
        char name[64];
        // The loop has run at least once, so there is a last master to use. The old link must be
        // unlinked first, since symlink fails with EEXIST on a name that is there.
        stranger = masters.back();
        ASSERT_EQ(ptsname_r(stranger, name, sizeof name), 0);
        ASSERT_EQ(unlink(entry.c_str()), 0);
        ASSERT_EQ(symlink(name, entry.c_str()), 0);
    }

    // The link now points to a pty that exists and works, so checking that its target is there
    // would not be enough. The entry must still be told as stale, routed nowhere and refused on
    // opening.
    EXPECT_EQ(PortRegistrationState("COM200"), Registration::Stale);
    EXPECT_TRUE(RoutePort("COM200").LeadsNowhere());
    EXPECT_FALSE(BoardPort("COM200", 38400).IsOpen());
    pollfd p{stranger, POLLIN, 0};
    // Whatever is written to the slave side becomes readable on this master. poll also reports a
    // hang-up unasked, so a result of 0 rules out as well that the slave was opened and closed
    // again.
    EXPECT_EQ(poll(&p, 1, 0), 0) << "bytes reached the stranger's terminal";

    // The name can be claimed again with the stale link still in place; nobody has to delete it
    // first. The stranger's master is still open, so the new board cannot be given that pty
    // number.
    BoardProcess next({"--headless", "--port", "COM200"});
    ASSERT_TRUE(next.WaitForOutput("Virtual board on COM200", milliseconds(3000))) << next.Stderr();
    EXPECT_EQ(PortRegistrationState("COM200"), Registration::Live);
    simtest::ProgramSide line(ResolvePortName("COM200"));
    ASSERT_TRUE(line.IsOpen());
    ASSERT_TRUE(line.Write({0xD5}));
    EXPECT_EQ(line.Read(1, milliseconds(1000)), Bytes{0xFA});
    // The byte just answered went to the new board alone: the stranger's side still has nothing to
    // read.
    EXPECT_EQ(poll(&p, 1, 0), 0);
    for (int m : masters) close(m);
}

// The program's list always offers COM1 to COM9: a board started with no
// port lands on one of them or says why not.
TEST(BoardCli, TakesTheFirstFreeOfCom1ToCom9) {
    testsupport::TempRuntimeDir runtime;
    std::vector<sim::PortRegistration> others;
    auto occupy = [&](std::initializer_list<int> ports) {
        for (int n : ports) {
            std::string error;
            // Claimed by the test process itself, with /dev/null in place of a pty: these entries
            // only need to hold their names. A failed ASSERT leaves this lambda only, not the
            // test.
            auto r = sim::PortRegistration::Claim(n, "/dev/null", &error);
            ASSERT_TRUE(r) << error;
            // Kept in the outer vector so that the claims last beyond the lambda, through both
            // boards started below.
            others.push_back(std::move(*r));
        }
    };
    // Leaves a gap at 2, so the board must look for the first free number and not go on from the
    // highest one taken.
    occupy({1, 3});
    {
        BoardProcess board({"--headless"});
        // The space after the number keeps COM20 and the like from matching. The same goes for
        // COM10 below.
        EXPECT_TRUE(board.WaitForOutput("Virtual board on COM2 ", milliseconds(3000))) << board.Stdout();
    }
    // COM2 can be claimed here only because the board that held it went out of scope with the
    // block above.
    occupy({2, 4, 5, 6, 7, 8, 9});
    BoardProcess full({"--headless"});
    int status = full.Wait(milliseconds(3000));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(full.Stderr().find("COM1 to COM9 are all taken"), std::string::npos) << full.Stderr();
    EXPECT_NE(full.Stderr().find("COM10 or higher"), std::string::npos) << full.Stderr();
    // With all nine taken the board must stop, not move on to the next number by itself.
    EXPECT_FALSE(Exists(runtime.PortDir() + "/COM10"));

    // Asked for, a higher one is taken: the program lists it after its nine.
    BoardProcess tenth({"--headless", "--port", "COM10"});
    EXPECT_TRUE(tenth.WaitForOutput("Virtual board on COM10 ", milliseconds(3000))) << tenth.Stderr();
}

TEST(BoardCli, RefusesInputBeyondItsLimits) {
    testsupport::TempRuntimeDir runtime;
    BoardProcess board({"--headless", "--temperature", "30"});
    ASSERT_TRUE(board.WaitForOutput("Temperature 30.0", milliseconds(3000))) << board.Stdout();
    // Megabytes without a line break: refused as they come, not gathered.
    const std::string block(64 * 1024, 'x');
    // 32 blocks of 64 KiB make 2 MiB in one unfinished line, against the limit of 1024 bytes in
    // the message checked below.
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(board.Input(block));
    // The leading line break ends the oversized line; without it "t nan" would be swallowed as
    // part of it. The valid 31.5 comes last as a marker: input is handled in order, so once it
    // shows, the values before it have been dealt with, and the searches for "nan" and "inf" mean
    // something.
    ASSERT_TRUE(board.Input("\nt nan\nt inf\nt -274\nt 201\nt 200.0000001\nt 31.5\n"));
    EXPECT_TRUE(board.WaitForOutput("Temperature 31.5", milliseconds(10000))) << board.Stdout();
    EXPECT_EQ(board.Stdout().find("nan"), std::string::npos) << board.Stdout();
    EXPECT_EQ(board.Stdout().find("inf"), std::string::npos) << board.Stdout();
    board.Signal(SIGTERM);
    // Waiting for the exit before reading standard error means that the messages searched for
    // below have all been written.
    ASSERT_TRUE(WIFEXITED(board.Wait(milliseconds(3000))));
    const std::string& err = board.Stderr();
    EXPECT_NE(err.find("input line longer than 1024 bytes ignored"), std::string::npos) << err.substr(0, 500);
    for (const char* refused :
         {"temperature nan refused", "temperature inf refused", "temperature -274 refused", "temperature 201 refused",
          "temperature 200.0000001 refused, not set: the thermistor and the ADC carry -80 to 200"})
        EXPECT_NE(err.find(refused), std::string::npos) << refused << "\n" << err.substr(0, 500);

    // The first list spells out its type because the bare braces after it take theirs from it. On
    // the command line a bad value ends the board with status 2, while the same kind of value
    // typed into a running board is refused and the board carries on.
    for (std::vector<std::string> args : {std::vector<std::string>{"--temperature", "-273"},
                                          {"--temperature", "nan"},
                                          {"--temperature", "inf"},
                                          {"--fault", "late@1:9300000000000"}}) {
        BoardProcess bad(args);
        const int status = bad.Wait(milliseconds(3000));
        ASSERT_TRUE(WIFEXITED(status)) << args[1];
        EXPECT_EQ(WEXITSTATUS(status), 2) << args[1];
    }
}

TEST(BoardCli, RefusesAWindowPlacedOffEveryScreen) {
    testsupport::TempRuntimeDir runtime;
    PrivateXvfb x;  // one 800x600 screen at the origin
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    // No --headless here, so the board opens a window. The offset of 20000 lies far beyond the 800
    // by 600 screen in both directions.
    BoardProcess offScreen({"--geometry", "+20000+20000"}, {}, {{"DISPLAY", x.Display()}});
    const int status = offScreen.Wait(milliseconds(10000));
    ASSERT_TRUE(WIFEXITED(status));
    // Status 2, as for other unusable options; a missing or lost display gives 1 in the tests
    // below.
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(offScreen.Stderr().find("off every screen"), std::string::npos) << offScreen.Stderr();
    // COM1 is the name a board without --port would take in this empty directory, so its absence
    // shows that the placement was refused before registering.
    EXPECT_FALSE(Exists(runtime.PortDir() + "/COM1"));
}

TEST(BoardCli, WithoutADisplaySaysSoBeforeRegistering) {
    testsupport::TempRuntimeDir runtime;
    // Both variables have to go: with either one left over from a developer's desktop the board
    // could find a display and open its window.
    BoardProcess board({}, {"DISPLAY", "WAYLAND_DISPLAY"});
    const int status = board.Wait(milliseconds(10000));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(board.Stderr().find("use --headless"), std::string::npos) << board.Stderr();
    // This byte is not expected to come, and the result is ignored. The call serves as a pause of
    // up to 100 ms for late output, so that the check for a missing announcement is not made too
    // early.
    board.WaitForOutput("\x01", milliseconds(100));
    EXPECT_EQ(board.Stdout().find("Virtual board on"), std::string::npos) << board.Stdout();
    EXPECT_FALSE(Exists(runtime.PortDir() + "/COM1"));
}

// However the board ends, its COMn goes with it: a dead entry could lead the
// program to a pty the kernel has given to someone's terminal.
TEST(BoardCli, RemovesItsRegistrationHoweverItEnds) {
    testsupport::TempRuntimeDir runtime;
    {
        SCOPED_TRACE("SIGHUP: its terminal closed");
        BoardProcess board({"--headless", "--port", "COM5"});
        ASSERT_TRUE(board.WaitForOutput("Virtual board on COM5", milliseconds(3000))) << board.Stderr();
        board.Signal(SIGHUP);
        const int status = board.Wait(milliseconds(3000));
        // SIGHUP kills a process by default, which would make this false. A normal exit shows that
        // the board handled the signal and got to remove its entry.
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_FALSE(Exists(runtime.PortDir() + "/COM5"));
    }
    {
        SCOPED_TRACE("SIGPIPE: the reader of its output went away");
        // --trace matters here: it makes the board print something for the byte sent below, and
        // that write is what runs into the closed pipe.
        BoardProcess board({"--headless", "--trace", "--port", "COM6"});
        ASSERT_TRUE(board.WaitForOutput("Virtual board on COM6", milliseconds(3000))) << board.Stderr();
        board.CloseStdout();
        simtest::ProgramSide line(runtime.PortDir() + "/COM6");
        ASSERT_TRUE(line.Write({0xD5}));
        const int status = board.Wait(milliseconds(3000));
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_NE(board.Stderr().find("standard output closed"), std::string::npos) << board.Stderr();
        EXPECT_FALSE(Exists(runtime.PortDir() + "/COM6"));
    }
    {
        SCOPED_TRACE("hang-up: the line is gone, the board runs on and keeps its name");
        BoardProcess board({"--headless", "--port", "COM7", "--fault", "hangup@0"});
        ASSERT_TRUE(board.WaitForOutput("Virtual board on COM7", milliseconds(3000))) << board.Stderr();
        simtest::ProgramSide line(runtime.PortDir() + "/COM7");
        ASSERT_TRUE(line.Write({0xD5}));
        EXPECT_TRUE(board.WaitForOutput("COM7: the line hung up; COM7 stays registered, unplugged, until the board stops",
                                        milliseconds(3000)))
            << board.Stdout();
        // A state of its own: the board still lives and holds the name, so it is not stale, but
        // there is no line behind it, so it is not live and must route nowhere.
        EXPECT_EQ(PortRegistrationState("COM7"), Registration::Unplugged);
        EXPECT_TRUE(RoutePort("COM7").LeadsNowhere());
        // -1 means that the wait ran out with the board still running, which is the wanted result.
        EXPECT_EQ(board.Wait(milliseconds(100)), -1) << "the board stopped";
        board.Signal(SIGTERM);
        // SIGTERM acts some time after the call and nothing here waits for the exit, so the entry
        // is given up to three seconds to go.
        EXPECT_TRUE(GoneWithin(runtime.PortDir() + "/COM7", milliseconds(3000)));
    }
    {
        SCOPED_TRACE("killed while unplugged: stale, and still leading nowhere");
        BoardProcess board({"--headless", "--port", "COM8", "--fault", "hangup@0"});
        ASSERT_TRUE(board.WaitForOutput("Virtual board on COM8", milliseconds(3000))) << board.Stderr();
        simtest::ProgramSide line(runtime.PortDir() + "/COM8");
        ASSERT_TRUE(line.Write({0xD5}));
        ASSERT_TRUE(board.WaitForOutput("COM8: the line hung up", milliseconds(3000))) << board.Stdout();
        board.Signal(SIGKILL);
        // The state is read only once the process is gone. Asked earlier, it could still be that
        // of a living, unplugged board.
        board.Wait(milliseconds(3000));
        EXPECT_EQ(PortRegistrationState("COM8"), Registration::Stale);
        EXPECT_TRUE(RoutePort("COM8").LeadsNowhere());
    }
    {
        SCOPED_TRACE("hang-up of a board served over the network, which registered no COMn");
        // Port 0 lets the kernel choose a free one, so the real address is known only from the
        // announcement and is read from there.
        BoardProcess board({"--headless", "--listen", "127.0.0.1:0", "--fault", "hangup@0"});
        ASSERT_TRUE(board.WaitForOutput("Virtual board on rfc2217://127.0.0.1:", milliseconds(3000))) << board.Stderr();
        const std::string out = board.Stdout();
        const std::size_t at = out.find("rfc2217://");
        // Runs from the scheme to the next space, leaving out the rest of the announcement.
        const std::string url = out.substr(at, out.find(' ', at) - at);
        BoardPort port(url, 38400);
        ASSERT_TRUE(port.IsOpen()) << url;
        // The hang-up strikes on this first byte, so no proper reply can come back.
        EXPECT_NE(SendByte(port.Handle(), 0xD5), BOARD_OK);
        EXPECT_TRUE(board.WaitForOutput(url + ": the line hung up", milliseconds(3000))) << board.Stdout();
        // There is no COMn to keep, so the message must name the address and leave out the part
        // about staying registered.
        EXPECT_EQ(board.Stdout().find("stays registered"), std::string::npos) << board.Stdout();
    }
}

// The local addresses listening on a TCP port, as the kernel lists them
// (what `ss -ltn` shows): 127.0.0.1, 0.0.0.0, ::, ::1 ...
std::vector<std::string> ListeningAddresses(unsigned port) {
    std::vector<std::string> found;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        // If a table cannot be opened, as tcp6 without IPv6, the reads below fail at once and it
        // adds nothing.
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            const auto colon = local.find(':');
            // State 0A is a listening socket. The port is in hex, so 8080 stands as 1F90 and has
            // to be parsed with base 16 before comparing.
            if (state != "0A" || colon == std::string::npos || std::stoul(local.substr(colon + 1), nullptr, 16) != port)
                continue;
            // Each 32-bit word as the kernel holds it, printed in hex.
            std::uint32_t words[4] = {};
            for (std::size_t i = 0; i * 8 < colon; ++i) words[i] = std::stoul(local.substr(i * 8, 8), nullptr, 16);
            char text[INET6_ADDRSTRLEN] = {};
            inet_ntop(colon == 8 ? AF_INET : AF_INET6, words, text, sizeof text);
            found.push_back(text);
        }
    }
    return found;
}

// Who may reach a board served over the network: --listen PORT is this
// machine's alone, every interface must be asked for and is warned of.
TEST(BoardCli, ListensOnLoopbackUnlessEveryInterfaceIsAskedFor) {
    const struct {
        const char* listen;
        std::vector<std::string> listening;
        bool warned;
    } cases[] = {
        {"0", {"127.0.0.1"}, false},
        {"127.0.0.1:0", {"127.0.0.1"}, false},
        {"localhost:0", {"127.0.0.1"}, false},
        {"[::1]:0", {"::1"}, false},
        {"0.0.0.0:0", {"0.0.0.0"}, true},
        {"[::]:0", {"::"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listen);
        BoardProcess board({"--headless", "--listen", c.listen});
        ASSERT_TRUE(board.WaitForOutput("Virtual board on rfc2217://", milliseconds(3000))) << board.Stderr();
        const std::string out = board.Stdout();
        const std::size_t at = out.find("rfc2217://");
        const std::string url = out.substr(at, out.find(' ', at) - at);
        const unsigned port = std::stoul(url.substr(url.rfind(':') + 1));
        // Compares the whole list, so one more listening address on that port fails the case just
        // as a wrong one does.
        EXPECT_EQ(ListeningAddresses(port), c.listening) << url;
        board.Signal(SIGINT);
        // The exit comes before the look at standard error, so a warning that is not there was
        // never printed rather than still on its way.
        ASSERT_TRUE(WIFEXITED(board.Wait(milliseconds(3000))));
        const bool warned = board.Stderr().find("warning: any machine that can reach this one can drive the board on " +
                                                url + "\n") != std::string::npos;
        EXPECT_EQ(warned, c.warned) << board.Stderr();
    }
}

TEST(BoardCli, RemovesItsRegistrationWhenItsDisplayGoesAway) {
    testsupport::TempRuntimeDir runtime;
    PrivateXvfb x;
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    BoardProcess board({"--port", "COM8"}, {}, {{"DISPLAY", x.Display()}});
    ASSERT_TRUE(board.WaitForOutput("Virtual board on COM8", milliseconds(10000))) << board.Stderr();
    // Taken away only after the board has announced COM8, so the missing entry at the end means
    // that it was removed, not that it was never made.
    x.Kill();
    const int status = board.Wait(milliseconds(10000));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(board.Stderr().find("lost the connection to the display"), std::string::npos) << board.Stderr();
    EXPECT_FALSE(Exists(runtime.PortDir() + "/COM8"));
}

TEST(BoardCli, RejectsBadOptions) {
    // One bad argument per case. The value "16ms" must be refused whole, not read as 16. No
    // temporary runtime directory is set up, so a case added here has to fail before the board
    // registers a port.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--fault", "nonsense@1"}, {"--mode", "loud"}, {"--port", "COM0"}, {"--bogus"},
          {"--reply-latency", "-1"}, {"--reply-latency", "1001"}, {"--reply-latency", "16ms"}}) {
        BoardProcess board(args);
        const int status = board.Wait(milliseconds(3000));
        ASSERT_TRUE(WIFEXITED(status)) << args[0];
        EXPECT_EQ(WEXITSTATUS(status), 2) << args[0];
        EXPECT_NE(board.Stderr().find("Usage:"), std::string::npos) << args[0];
    }
}

}  // namespace

namespace {

// Its messages follow the locale's messages language.
TEST(BoardCli, SpeaksTheLocalesLanguage) {
    const struct {
        const char* locale;
        const char* usage;
        const char* badMode;
        const char* started;
    } cases[] = {
        {"C", "Usage: pelidrome-board [OPTION]...", "--mode wants normal, silent, reject or repeat, not \"loud\"",
         "Virtual board on COM1 (/dev/pts/"},
        {"en_US.UTF-8", "Usage: pelidrome-board [OPTION]...",
         "--mode wants normal, silent, reject or repeat, not \"loud\"", "Virtual board on COM1 (/dev/pts/"},
        {"ja_JP.UTF-8", "使い方: pelidrome-board [OPTION]...",
         "--mode には normal、silent、reject、repeat のいずれかを指定してください（\"loud\" が指定されました）",
         "仮想ボードを COM1（/dev/pts/"},
    };
    for (const auto& c : cases) {
        BoardProcess help({"--help"}, {}, {{"LC_ALL", c.locale}});
        ASSERT_TRUE(WIFEXITED(help.Wait(milliseconds(3000)))) << c.locale;
        // rfind with position 0 matches only at the very start, so the help must open with the
        // usage line in the right language and go to standard output.
        EXPECT_EQ(help.Stdout().rfind(c.usage, 0), 0u) << c.locale << ": " << help.Stdout();

        BoardProcess bad({"--mode", "loud"}, {}, {{"LC_ALL", c.locale}});
        // The status is not looked at, as RejectsBadOptions covers it; the wait is there so that
        // the message is complete.
        bad.Wait(milliseconds(3000));
        EXPECT_NE(bad.Stderr().find(c.badMode), std::string::npos) << c.locale << ": " << bad.Stderr();

        // A new directory for each locale, so COM1 is free every time and the expected
        // announcement can name it.
        testsupport::TempRuntimeDir runtime;
        BoardProcess board({"--headless"}, {}, {{"LC_ALL", c.locale}});
        EXPECT_TRUE(board.WaitForOutput(c.started, milliseconds(3000))) << c.locale << ": " << board.Stdout();
    }
}

}  // namespace
