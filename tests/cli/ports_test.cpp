// ports: what a name reaches and why it cannot be opened, with the fix.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>

#include "board/board_port.h"
#include "sim/open_watch.h"
#include "tests/cli/board_fixture.h"
#include "tests/support/board_bytes.h"
#include "tests/support/child_process.h"
#include "tests/support/file_text.h"

namespace clitest {
namespace {

// An empty part is found in any text, so a check with one proves nothing;
// AClaimedComOneIsNeverOpenedAsTheUart tests for an empty phrase before it compares.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The lines a port's entry in the output takes: its first line, which
// starts with name and two spaces, up to the next port's.
std::string Block(const std::string& out, const std::string& name) {
    // The newline put in front lets the first line of the output match too, and it makes the index
    // right for out itself: the newline found at position n of the longer string stands just
    // before the name, which begins at n in out. The two spaces keep COM1 from matching COM12.
    const std::size_t at = ("\n" + out).find("\n" + name + "  ");
    if (at == std::string::npos) return {};
    // Moves from one line end to the next for as long as the following line is indented. With
    // "COM1  x\n    y\nCOM2  z\n", COM1 starts at 0; the newline at 7 is followed by a space, the
    // one at 13 by the C of COM2, so the block is the first 14 characters. Output that ends
    // without a newline gives everything from the name on.
    std::size_t end = at;
    while ((end = out.find('\n', end)) != std::string::npos && end + 1 < out.size() && out[end + 1] == ' ') ++end;
    return out.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

// Looks the program up as a shell would, directory by directory in PATH order, and gives an empty
// string when PATH is unset or no directory has it. The strace tests take the empty string as a
// reason to skip.
std::string FindOnPath(const std::string& program) {
    std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
    for (std::string dir; std::getline(path, dir, ':');) {
        const std::string candidate = dir + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Every file the traced process opened that is, or leads to, a device node
// (directories aside: reading /dev/serial/by-id is how ports are found).
std::vector<std::string> DevicesOpened(const std::string& straceLog) {
    // Captures the path and the flags of an open or openat line in strace's log; the flags are
    // needed to tell directories apart.
    static const std::regex call(R"re((?:openat\(AT_FDCWD, |open\()"([^"]*)", ([A-Z0-9_|]+))re");
    std::vector<std::string> devices;
    std::ifstream in(straceLog);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, call) || Has(m[2], "O_DIRECTORY")) continue;
        std::error_code ec;
        // Links are resolved now, after the traced run, so the links the tool followed must still
        // be in place. When canonical fails, real is empty and the path is judged by its own name:
        // /dev/pts/99999 counts although it does not exist. What goes into the list is the path as
        // opened, not its target.
        const std::string path = m[1], real = std::filesystem::canonical(path, ec).string();
        if (path.rfind("/dev/", 0) == 0 || real.rfind("/dev/", 0) == 0) devices.push_back(path);
    }
    return devices;
}

// Shared by the cases below: the board's pty and the private runtime directory come from
// BoardFixture, new for each test. Register puts a link to the pty into runtime_.PortDir(), and
// the tool finds it there by its COM name.
class Ports : public BoardFixture {
protected:
    // Like a USB adapter's node: root:dialout, 0660.
    void MakeDialoutOnly() {
        // Needs a group named dialout on the machine, and a test process that may give files away,
        // which on Linux means root. Root itself is not held back by the mode, so the effect shows
        // in runs as nobody.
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
    // Being refused is a finding of the ports command, not a failure of it, hence status 0; temp,
    // which needs the port, ends with 2 for the same cause.
    EXPECT_TRUE(Has(ports.out, pty + "\n    no access for this user (Permission denied)\n")) << ports.out;
    EXPECT_TRUE(Has(ports.out, fix)) << ports.out;

    const Outcome temp = RunCliAsNobody({"--port", pty, "temp"});
    EXPECT_EQ(temp.code, 2);
    EXPECT_TRUE(Has(temp.err, "Permission denied")) << temp.err;
    EXPECT_TRUE(Has(temp.err, fix)) << temp.err;
    // Neither run put a byte on the wire.
    EXPECT_TRUE(testsupport::ReceivedBytes(Board()).empty());
}

// Naming a port makes the tool open it for a trial. That open must leave the terminal as it was
// and send nothing, since a device may be in use behind it.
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
    // Held by the test process itself, which is why the holder reported is cli_tests with
    // getpid(). The object has to live until the tool has run, as its destruction would end the
    // hold.
    const BoardPort held(Board().SlavePath(), 38400);
    ASSERT_TRUE(held.IsOpen());
    const Outcome o = Run({"ports", Board().SlavePath()});
    EXPECT_TRUE(Has(o.out, "busy: another program has it open")) << o.out;
    EXPECT_TRUE(Has(o.out, "held by: cli_tests (pid " + std::to_string(getpid()) + ")")) << o.out;
}

// /dev/null does exist and can be opened, but it is no terminal; it must therefore get a verdict
// different from that of the missing path.
TEST_F(Ports, MissingAndNotSerial) {
    const Outcome o = Run({"ports", runtime_.Path() + "/ttyUSB9", "/dev/null"});
    EXPECT_TRUE(Has(o.out, runtime_.Path() + "/ttyUSB9\n    missing (No such file or directory)\n")) << o.out;
    EXPECT_TRUE(Has(o.out, "/dev/null\n    not a serial port")) << o.out;
    EXPECT_FALSE(Has(o.out, "held by")) << "no terminal, so nobody is in its way: " << o.out;
}

TEST_F(Ports, EntriesThatAreNoSerialDevicesAreIgnored) {
    const std::string dir = runtime_.PortDir();
    // The directory may not exist yet, as no board registers in this test; the entries below are
    // made by hand.
    mkdir(dir.c_str(), 0700);
    // Three ways for an entry to be wrong: a plain file, a link to a plain file, and a link to a
    // character device that is no terminal. COM2 and COM3 belong to the fixed range COM1 to COM9,
    // so they are listed anyway and must carry the remark. COM12 could get into the list through
    // its entry alone, so it must not appear at all.
    std::ofstream(dir + "/COM2") << "a note";
    ASSERT_EQ(symlink("/etc/shadow", (dir + "/COM3").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", (dir + "/COM12").c_str()), 0);
    const Outcome o = RunCli({"ports"});
    EXPECT_EQ(o.code, 0) << o.err;
    for (const char* com : {"COM2", "COM3"}) {
        const std::string block = o.out.substr(o.out.find(std::string(com) + "  "));
        // The remark in brackets belongs to the entry's first line, so the search is cut off at
        // the first newline.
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
    // Searching on from the last match checks the order as well as the presence: COM3 printed
    // before COM2 would not be found. The newline before and the two spaces after keep the match
    // to a whole name at the start of a line.
    for (int n = 1; n <= 9; ++n) {
        const std::string com = "\nCOM" + std::to_string(n) + "  ";
        const std::size_t found = ("\n" + o.out).find(com, at);
        ASSERT_NE(found, std::string::npos) << com << o.out;
        at = found + 1;
    }
    EXPECT_TRUE(Has(o.out, "COM2  " + runtime_.PortDir() + "/COM2 -> " + Board().SlavePath())) << o.out;
    // A name that nothing in the port directory claims stands for the system's own port, numbered
    // one lower: COM3 is /dev/ttyS2. COM2 would be /dev/ttyS1, but the registration takes its
    // place.
    EXPECT_TRUE(Has(o.out, "COM3  /dev/ttyS2")) << o.out;
}

TEST_F(Ports, RegistrationIsLiveOrStale) {
    std::string error;
    ASSERT_TRUE(Board().Register(2, &error)) << error;
    // A board killed outright leaves its link behind: to a pty number that
    // may be reused, or to nothing.
    ASSERT_EQ(symlink(Board().SlavePath().c_str(), (runtime_.PortDir() + "/COM5").c_str()), 0);
    // COM5 leads to a pty that exists and even belongs to a running board, COM6 to none. Neither
    // was made by Register, and both must be called stale: a target that exists is no proof that
    // the board which made the link still runs.
    ASSERT_EQ(symlink("/dev/pts/99999", (runtime_.PortDir() + "/COM6").c_str()), 0);
    const Outcome o = RunCli({"ports", "COM2", "COM5", "COM6"});
    EXPECT_EQ(o.code, 0) << o.err;
    // The registered name reaches the same pty as COM5 and is live, so the two verdicts cannot
    // come from the target.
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

// The listing goes by what the system tells; only a port the user names is
// opened. The watch sees every open of the board's pty, by any process.
TEST_F(Ports, ListingTellsWhatItCanWithoutOpening) {
    std::string error;
    ASSERT_TRUE(Board().Register(2, &error)) << error;
    // A second board, so that the port held open is not the one being watched; an open by the test
    // itself would otherwise show up in the watch.
    const auto other = sim::VirtualBoard::Create();
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(other->Register(3, &error)) << error;
    const BoardPort held(other->SlavePath(), 38400);
    ASSERT_TRUE(held.IsOpen());
    // Started after the registrations and the hold, so that what it reports comes from the runs of
    // the tool below.
    sim::OpenWatch watch;
    ASSERT_TRUE(watch.Watch(Board().SlavePath()));

    const Outcome list = RunCli({"ports"});
    EXPECT_EQ(list.code, 0) << list.err;
    // Compares the whole block, so that a line too many fails as well as a wrong one.
    EXPECT_EQ(Block(list.out, "COM2"), "COM2  " + runtime_.PortDir() + "/COM2 -> " + Board().SlavePath() +
                                           "  [virtual board: live]\n"
                                           "    free as far as the system tells (not opened to list it)\n")
        << list.out;
    // Its lock tells, and names the holder.
    EXPECT_TRUE(Has(Block(list.out, "COM3"), "\n    busy: another program has it open\n    held by: cli_tests (pid " +
                                                 std::to_string(getpid()) + ")\n"))
        << list.out;
    // Has to be read before the second run, which does open the port.
    EXPECT_TRUE(watch.Read().empty()) << "the listing opened COM2";

    const Outcome named = RunCli({"ports", "COM2", "COM3"});
    EXPECT_TRUE(Has(Block(named.out, "COM2"), "\n    free: can be opened\n")) << named.out;
    // The system's words in parentheses are the mark of a real attempt to open. The listing above
    // reports the same port as busy without them, because it did not try.
    EXPECT_TRUE(Has(Block(named.out, "COM3"), "\n    busy: another program has it open (Device or resource busy)\n"))
        << named.out;
    EXPECT_FALSE(watch.Read().empty()) << "a named port has its trial open";
}

TEST_F(Ports, ListingTellsAUserWithoutAccess) {
    std::string error;
    ASSERT_TRUE(Board().Register(4, &error)) << error;
    // The test process registers the board first; the restriction is on the pty, not on the link
    // that leads to it.
    MakeDialoutOnly();
    // nobody's own port directory, so that COM4 leads to the board for them.
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const std::string dir = runtime_.PortDir();
    // lchown changes the link itself. chown would follow COM4 to the pty and give that to nobody,
    // undoing the dialout-only set-up. The runtime directory is handed over too, as nobody must be
    // able to pass through it to the port directory.
    for (const std::string& path : {runtime_.Path(), dir, dir + "/COM4", dir + "/COM4.lock"})
        ASSERT_EQ(lchown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0) << path;
    const Outcome o = RunCliAsNobody({"ports"});
    EXPECT_EQ(o.code, 0) << o.err;
    const std::string com4 = Block(o.out, "COM4");
    EXPECT_TRUE(Has(com4, "  [virtual board: live]\n    no access for this user (Permission denied)\n")) << o.out;
    EXPECT_TRUE(Has(com4, "fix: " + Board().SlavePath() + " is open to group dialout: sudo usermod -aG dialout nobody"))
        << o.out;
    // Named, the trial open says the same.
    const Outcome named = RunCliAsNobody({"ports", "COM4"});
    // Equal to the listing word for word, unlike a free port, whose wording depends on whether it
    // was opened.
    EXPECT_EQ(Block(named.out, "COM4"), com4) << named.out;
}

// What the system's trace of the calls says, when strace may trace here:
// no device node is opened, the system's ttyS ports included.
TEST_F(Ports, ListingOpensNoDeviceUnderStrace) {
    const std::string strace = FindOnPath("strace");
    if (strace.empty()) GTEST_SKIP() << "strace is not installed";
    // An installed strace can still be forbidden to trace, for instance in a container, so a trial
    // run on a harmless program decides.
    if (std::system((strace + " -o /dev/null true >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "strace may not trace here";
    std::string error;
    ASSERT_TRUE(Board().Register(2, &error)) << error;
    const auto other = sim::VirtualBoard::Create();
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(other->Register(12, &error)) << error;  // found in the port directory, not named by the list
    // Gives the listing a busy port to report, which it must manage without opening it.
    const BoardPort held(other->SlavePath(), 38400);
    ASSERT_TRUE(held.IsOpen());

    const auto traced = [&](const std::vector<std::string>& args, const std::string& log) {
        // -f follows child processes as well, and -o sends the trace to a file, which keeps it out
        // of the standard error shown when a run fails.
        std::vector<std::string> all{"-f", "-qq", "-e", "trace=openat,open", "-o", log, PELIDROMECTL_BINARY};
        all.insert(all.end(), args.begin(), args.end());
        ChildOptions options;
        // LeakSanitizer cannot run under ptrace; the rest of ASan can.
        const char* asan = std::getenv("ASAN_OPTIONS");
        // Added to the end of the options already set, so the caller's own stay in force; when
        // there are none the value is ":detect_leaks=0".
        options.set = {{"LC_ALL", "C"}, {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"}};
        ChildProcess p(strace, all, options);
        p.CloseInput();
        const int status = p.Wait(std::chrono::seconds(20));
        // EXPECT and not ASSERT: the lambda returns a value, and googletest's ASSERT macros can be
        // used only where the function returns void.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << p.Stderr();
        return p.Stdout();
    };
    const std::string listLog = runtime_.Path() + "/list.strace";
    const std::string out = traced({"ports"}, listLog);
    EXPECT_TRUE(Has(out, "COM12  ") && Has(out, "busy: another program has it open")) << out;
    // Without this, an empty or useless trace would pass the next check, which expects to find
    // nothing.
    EXPECT_TRUE(Has(ReadFile(listLog), "\"/proc/locks\"")) << "the trace missed the listing's look";
    EXPECT_EQ(DevicesOpened(listLog), std::vector<std::string>{});

    // The same trace catches a trial open.
    const std::string namedLog = runtime_.Path() + "/named.strace";
    traced({"ports", "COM2"}, namedLog);
    // Exactly one device open, under the link's name, since DevicesOpened reports paths as they
    // were opened.
    EXPECT_EQ(DevicesOpened(namedLog), std::vector<std::string>{runtime_.PortDir() + "/COM2"});
}

// The tool under strace, which refuses (and records) every open of
// /dev/ttyS0: on this class of machine a real UART, which a name that falls
// through would reach. nullopt when strace is missing or may not trace here.
struct Traced {
    Outcome outcome;
    std::string trace;  // strace's lines for /dev/ttyS0
};

std::optional<Traced> RunKeptOffTheUart(const std::vector<std::string>& args, const std::string& dir) {
    const std::string strace = FindOnPath("strace");
    if (strace.empty() || std::system((strace + " -o /dev/null true >/dev/null 2>&1").c_str()) != 0)
        return std::nullopt;
    const std::string traceFile = dir + "/ttyS0.trace";
    // -P limits the trace to calls on /dev/ttyS0, and inject makes them fail with EACCES before
    // the device is reached. -qq and signal=none suppress exit and signal lines, so that an empty
    // file means no attempt was made; the tests compare with the empty string.
    std::vector<std::string> traced{"-f", "-qq", "-e", "signal=none", "-P", "/dev/ttyS0", "-e", "trace=open,openat",
                                    "-e", "inject=open,openat:error=EACCES", "-o", traceFile, PELIDROMECTL_BINARY};
    traced.insert(traced.end(), args.begin(), args.end());
    ChildOptions options;
    options.unset = {"LANGUAGE"};
    // LeakSanitizer does not run under ptrace.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.set = {{"LC_ALL", "C"}, {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"}};
    ChildProcess process(strace, traced, options);
    process.CloseInput();
    const int status = process.Wait(std::chrono::milliseconds(20000));
    // Fills in what the callers look at; signal and took keep their defaults. A run that did not
    // end by itself has exited false and code -1.
    Traced t;
    t.outcome.exited = status != -1 && WIFEXITED(status);
    t.outcome.code = t.outcome.exited ? WEXITSTATUS(status) : -1;
    t.outcome.out = process.Stdout();
    t.outcome.err = process.Stderr();
    std::ifstream in(traceFile);
    // A trace file that cannot be read gives an empty string too, the same as no attempt. The
    // unclaimed COM1 case, where the trace must not be empty, shows that the tracing works.
    t.trace.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return t;
}

// COM1 claimed by the port directory leads nowhere, in the tool's commands
// and in its listing; only a COM1 nothing claims goes to /dev/ttyS0.
TEST_F(Ports, AClaimedComOneIsNeverOpenedAsTheUart) {
    const std::string dir = runtime_.PortDir();
    mkdir(dir.c_str(), 0700);
    // The order matters, because the cases share one board and one directory and start from what
    // the last one left: the first registers and hangs up, the second replaces the registration
    // with a dead one, the third clears it away.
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
             // Frees the name first: symlink fails when COM1 still exists.
             Board().Unregister();
             ASSERT_EQ(symlink("/dev/pts/9999", (dir + "/COM1").c_str()), 0);
             // The lock file names the same target as the link, but the stream closes at the end
             // of the statement, so no process is behind it.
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
        // Status 2 in all three cases. For the unclaimed name it comes from the refusal strace
        // injects, so the status alone would not tell the cases apart; the trace does.
        EXPECT_EQ(temp->outcome.code, 2) << temp->outcome.err;
        if (c.said.empty()) {
            // The control: strace sees the open it refuses.
            EXPECT_TRUE(Has(temp->trace, "\"/dev/ttyS0\"")) << temp->trace;
            // An unclaimed name has no registration or message to compare, so the ports run is
            // left out.
            continue;
        }
        EXPECT_EQ(temp->trace, "");
        EXPECT_TRUE(Has(temp->outcome.err, "cannot open \"COM1\": " + c.said + ";")) << temp->outcome.err;

        const auto ports = RunKeptOffTheUart({"ports", "COM1"}, runtime_.Path());
        EXPECT_EQ(ports->outcome.code, 0) << ports->outcome.err;
        EXPECT_EQ(ports->trace, "");
        // With the board gone there is no target to show: the registration follows the name
        // directly, where a live entry has its link and pty in between.
        EXPECT_TRUE(Has(ports->outcome.out, "COM1  " + c.registration + "\n    missing (" + c.said + ")\n"))
            << ports->outcome.out;
    }
}

// Neither a COM name nor an absolute path. It is refused as a wrong argument with status 1, apart
// from the 2 of a port that cannot be opened.
TEST_F(Ports, RelativeNameIsAUsageError) {
    const Outcome o = RunCli({"ports", "ttyUSB0"});
    EXPECT_EQ(o.code, 1);
    EXPECT_TRUE(Has(o.err, "bad port \"ttyUSB0\"")) << o.err;
}

}  // namespace
}  // namespace clitest
