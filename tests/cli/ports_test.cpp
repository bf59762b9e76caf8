// ports: what a name reaches and why it cannot be opened, with the fix.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "board/board_port.h"
#include "tests/cli/board_fixture.h"
#include "tests/support/board_bytes.h"

namespace clitest {
namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Ports : public BoardFixture {
protected:
    // Like a USB adapter's node: root:dialout, 0660.
    void MakeDialoutOnly() {
        const group* dialout = getgrnam("dialout");
        ASSERT_NE(dialout, nullptr);
        ASSERT_EQ(chown(Board().SlavePath().c_str(), 0, dialout->gr_gid), 0);
        ASSERT_EQ(chmod(Board().SlavePath().c_str(), 0660), 0);
    }
};

TEST_F(Ports, UserWithoutAccessIsToldTheCauseAndTheFix) {
    MakeDialoutOnly();
    const std::string pty = Board().SlavePath();
    const std::string fix = "fix: " + pty + " is open to group dialout: sudo usermod -aG dialout nobody";

    const Outcome ports = RunCliAsNobody({"ports", pty});
    EXPECT_EQ(ports.code, 0) << ports.err;
    EXPECT_TRUE(Has(ports.out, pty + "\n    no access for this user (Permission denied)\n")) << ports.out;
    EXPECT_TRUE(Has(ports.out, fix)) << ports.out;

    const Outcome temp = RunCliAsNobody({"--port", pty, "temp"});
    EXPECT_EQ(temp.code, 2);
    EXPECT_TRUE(Has(temp.err, "Permission denied")) << temp.err;
    EXPECT_TRUE(Has(temp.err, fix)) << temp.err;
    EXPECT_TRUE(testsupport::ReceivedBytes(Board()).empty());
}

TEST_F(Ports, FreePortIsOpenedWithoutTouchingItsSettings) {
    const sim::LineSettings before = Board().Settings();
    const Outcome o = Run({"ports", Board().SlavePath()});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(Has(o.out, Board().SlavePath() + "\n    free: can be opened\n")) << o.out;
    const sim::LineSettings after = Board().Settings();
    EXPECT_EQ(after.raw, before.raw);
    EXPECT_EQ(after.baud, before.baud);
    EXPECT_EQ(after.xonXoffOut, before.xonXoffOut);
    EXPECT_TRUE(testsupport::ReceivedBytes(Board()).empty());
}

TEST_F(Ports, BusyPortNamesItsHolder) {
    const BoardPort held(Board().SlavePath(), 38400);
    ASSERT_TRUE(held.IsOpen());
    const Outcome o = Run({"ports", Board().SlavePath()});
    EXPECT_TRUE(Has(o.out, "busy: another program has it open")) << o.out;
    EXPECT_TRUE(Has(o.out, "held by: cli_tests (pid " + std::to_string(getpid()) + ")")) << o.out;
}

TEST_F(Ports, MissingAndNotSerial) {
    const Outcome o = Run({"ports", runtime_.Path() + "/ttyUSB9", "/dev/null"});
    EXPECT_TRUE(Has(o.out, runtime_.Path() + "/ttyUSB9\n    missing (No such file or directory)\n")) << o.out;
    EXPECT_TRUE(Has(o.out, "/dev/null\n    not a serial port")) << o.out;
    EXPECT_FALSE(Has(o.out, "held by")) << "no terminal, so nobody is in its way: " << o.out;
}

TEST_F(Ports, EntriesThatAreNoSerialDevicesAreIgnored) {
    const std::string dir = runtime_.PortDir();
    mkdir(dir.c_str(), 0700);
    std::ofstream(dir + "/COM2") << "a note";
    ASSERT_EQ(symlink("/etc/shadow", (dir + "/COM3").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", (dir + "/COM12").c_str()), 0);
    const Outcome o = RunCli({"ports"});
    EXPECT_EQ(o.code, 0) << o.err;
    for (const char* com : {"COM2", "COM3"}) {
        const std::string block = o.out.substr(o.out.find(std::string(com) + "  "));
        EXPECT_TRUE(Has(block.substr(0, block.find('\n')), "[not a serial device: ignored]")) << o.out;
        EXPECT_TRUE(Has(block, "is not a link to a serial device and is ignored")) << o.out;
    }
    EXPECT_FALSE(Has(o.out, "your own link")) << o.out;
    EXPECT_FALSE(Has(o.out, "COM12")) << "offered as a port: " << o.out;
}

TEST_F(Ports, ListsComOneToNineWithWhatEachReaches) {
    std::string error;
    ASSERT_TRUE(Board().Register(2, &error)) << error;
    const Outcome o = RunCli({"ports"});
    EXPECT_EQ(o.code, 0) << o.err;
    std::size_t at = 0;
    for (int n = 1; n <= 9; ++n) {
        const std::string com = "\nCOM" + std::to_string(n) + "  ";
        const std::size_t found = ("\n" + o.out).find(com, at);
        ASSERT_NE(found, std::string::npos) << com << o.out;
        at = found + 1;
    }
    EXPECT_TRUE(Has(o.out, "COM2  " + runtime_.PortDir() + "/COM2 -> " + Board().SlavePath())) << o.out;
    EXPECT_TRUE(Has(o.out, "COM3  /dev/ttyS2")) << o.out;
}

TEST_F(Ports, RegistrationIsLiveOrStale) {
    std::string error;
    ASSERT_TRUE(Board().Register(2, &error)) << error;
    // A board killed outright leaves its link behind: to a pty number that
    // may be reused, or to nothing.
    ASSERT_EQ(symlink(Board().SlavePath().c_str(), (runtime_.PortDir() + "/COM5").c_str()), 0);
    ASSERT_EQ(symlink("/dev/pts/99999", (runtime_.PortDir() + "/COM6").c_str()), 0);
    const Outcome o = RunCli({"ports", "COM2", "COM5", "COM6"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(Has(o.out, "COM2  " + runtime_.PortDir() + "/COM2 -> " + Board().SlavePath() +
                               "  [virtual board: live]\n    free: can be opened\n"))
        << o.out;
    for (const char* stale : {"COM5", "COM6"}) {
        const std::string block = o.out.substr(o.out.find(std::string(stale) + "  "));
        EXPECT_TRUE(Has(block.substr(0, block.find('\n')), "[virtual board: stale, the board is gone]")) << o.out;
        EXPECT_TRUE(Has(block, "is no longer running") && Has(block, "start pelidrome-board again")) << o.out;
    }
    // The stale entry is not followed: nothing reached the board through COM5.
    EXPECT_FALSE(Has(o.out, "COM5  " + runtime_.PortDir())) << o.out;
}

// The tool under strace, which refuses (and records) every open of
// /dev/ttyS0: on this class of machine a real UART, which a name that falls
// through would reach. "" when there is no strace to run it under.
struct Traced {
    Outcome outcome;
    std::string trace;  // strace's lines for /dev/ttyS0
};

std::optional<Traced> RunKeptOffTheUart(const std::vector<std::string>& args, const std::string& dir) {
    if (access("/usr/bin/strace", X_OK) != 0) return std::nullopt;
    const std::string traceFile = dir + "/ttyS0.trace";
    std::vector<std::string> traced{"-f", "-qq", "-e", "signal=none", "-P", "/dev/ttyS0", "-e", "trace=open,openat",
                                    "-e", "inject=open,openat:error=EACCES", "-o", traceFile, PELIDROMECTL_BINARY};
    traced.insert(traced.end(), args.begin(), args.end());
    ChildOptions options;
    options.unset = {"LANGUAGE"};
    // LeakSanitizer does not run under ptrace.
    options.set = {{"LC_ALL", "C"}, {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}};
    ChildProcess process("/usr/bin/strace", traced, options);
    process.CloseInput();
    const int status = process.Wait(std::chrono::milliseconds(20000));
    Traced t;
    t.outcome.exited = status != -1 && WIFEXITED(status);
    t.outcome.code = t.outcome.exited ? WEXITSTATUS(status) : -1;
    t.outcome.out = process.Stdout();
    t.outcome.err = process.Stderr();
    std::ifstream in(traceFile);
    t.trace.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return t;
}

// COM1 claimed by the port directory leads nowhere, in the tool's commands
// and in its listing; only a COM1 nothing claims goes to /dev/ttyS0.
TEST_F(Ports, AClaimedComOneIsNeverOpenedAsTheUart) {
    const std::string dir = runtime_.PortDir();
    mkdir(dir.c_str(), 0700);
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::string registration, said;  // "" for the name nothing claims
    } cases[] = {
        {"board unplugged",
         [&] {
             std::string error;
             ASSERT_TRUE(Board().Register(1, &error)) << error;
             Board().HangUp();
         },
         "[virtual board: unplugged]", "the virtual board on COM1 is unplugged"},
        {"board gone",
         [&] {
             Board().Unregister();
             ASSERT_EQ(symlink("/dev/pts/9999", (dir + "/COM1").c_str()), 0);
             std::ofstream(dir + "/COM1.lock") << "/dev/pts/9999";
         },
         "[virtual board: stale, the board is gone]", "the virtual board that registered COM1 is no longer running"},
        {"never registered",
         [&] {
             unlink((dir + "/COM1").c_str());
             unlink((dir + "/COM1.lock").c_str());
         },
         "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const auto temp = RunKeptOffTheUart({"--port", "COM1", "temp"}, runtime_.Path());
        if (!temp) GTEST_SKIP() << "needs strace";
        EXPECT_EQ(temp->outcome.code, 2) << temp->outcome.err;
        if (c.said.empty()) {
            // The control: strace sees the open it refuses.
            EXPECT_TRUE(Has(temp->trace, "\"/dev/ttyS0\"")) << temp->trace;
            continue;
        }
        EXPECT_EQ(temp->trace, "");
        EXPECT_TRUE(Has(temp->outcome.err, "cannot open \"COM1\": " + c.said + ";")) << temp->outcome.err;

        const auto ports = RunKeptOffTheUart({"ports", "COM1"}, runtime_.Path());
        EXPECT_EQ(ports->outcome.code, 0) << ports->outcome.err;
        EXPECT_EQ(ports->trace, "");
        EXPECT_TRUE(Has(ports->outcome.out, "COM1  " + c.registration + "\n    missing (" + c.said + ")\n"))
            << ports->outcome.out;
    }
}

TEST_F(Ports, RelativeNameIsAUsageError) {
    const Outcome o = RunCli({"ports", "ttyUSB0"});
    EXPECT_EQ(o.code, 1);
    EXPECT_TRUE(Has(o.err, "bad port \"ttyUSB0\"")) << o.err;
}

}  // namespace
}  // namespace clitest
