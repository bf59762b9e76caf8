/*
 * Checks which device a COM name leads to, depending on the entries in the user's port directory,
 * and that a name with an entry does not fall through to a UART. The code under test finds that
 * directory through the process environment, which the fixture points at a fresh runtime
 * directory. The port directory itself does not exist at first, so a test that needs entries
 * creates it before adding links, plain files or registrations. Most checks only ask for the
 * resulting state or path; one really opens the port and reads from the UART guard which devices
 * were tried.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "board/board_link.h"
#include "board/port/port_names_posix.h"
#include "tests/board/live_registration.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_runtime_dir.h"
#include "tests/support/uart_guard.h"

namespace fs = std::filesystem;

namespace {

// The paths are copied from runtime in SetUp, and dir_ is only a name until a test creates it.
// Tests without MakeDir therefore see a user who has no port directory.
class PortNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.Made());
        runtime_ = runtime.Path();
        dir_ = runtime.PortDir();
    }
    void MakeDir(mode_t mode) {
        ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
        // mkdir filters its mode through the umask, so chmod sets the exact bits; otherwise 0755
        // could come out narrower and the test of an open directory would prove nothing.
        ASSERT_EQ(chmod(dir_.c_str(), mode), 0);
    }
    void Map(const std::string& com, const std::string& target) {
        // symlink does not look at its target, so dangling entries can be made this way too.
        ASSERT_EQ(symlink(target.c_str(), (dir_ + "/" + com).c_str()), 0);
    }

    testsupport::TempRuntimeDir runtime{"pelidrome-names"};
    std::string runtime_, dir_;
    // Keeps a registration alive after the function that arranged it has returned; the others die
    // inside their own statement.
    std::unique_ptr<LiveRegistration> held_;
};

TEST_F(PortNamesTest, DirectoryFollowsXdgRuntimeDir) {
    EXPECT_EQ(UserPortDirectory(), dir_);
    // This changes the environment of the whole process, so the check for the variable has to come
    // first.
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(UserPortDirectory(), "/tmp/pelidrome-" + std::to_string(getuid()));
}

TEST_F(PortNamesTest, NamesWithoutMappingFollowTheDeviceConvention) {
    // COMn becomes ttyS(n-1), so COM12 gives ttyS11. A name that is not exactly COM and a plain
    // number from 1 up comes back unchanged: zero, a leading zero, a sign, a space, lower case,
    // trailing text, or a number too large for an int.
    const std::pair<const char*, const char*> cases[] = {
        {"COM1", "/dev/ttyS0"},     {"COM9", "/dev/ttyS8"},
        {"COM12", "/dev/ttyS11"},   {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"COM0", "COM0"},           {"COM01", "COM01"},
        {"COMx", "COMx"},           {"COM+1", "COM+1"},
        {"COM 1", "COM 1"},         {"COM99999999999", "COM99999999999"},
        {"com1", "com1"},           {"", ""},
        {"COM1/../x", "COM1/../x"},
    };
    for (const auto& [name, resolved] : cases) EXPECT_EQ(ResolvePortName(name), resolved) << name;
}

// Only a registration with a live board behind it, or the user's own entry
// for a device, is followed; any other entry leads nowhere, and only a name
// with no entry at all follows the ttyS convention.
TEST_F(PortNamesTest, EntriesAreFollowedOnlyWhenLiveOrTheUsersOwn) {
    MakeDir(0700);
    // These stay open to the end of the test, so COM2 and COM3 point at ptys that still exist:
    // they are stale for want of a live holder, not of a device.
    PtyPair live, orphan, reused, moving;
    LiveRegistration running(dir_ + "/COM1", live.slavePath);
    ASSERT_TRUE(running.Holding());
    LiveRegistration unplugged(dir_ + "/COM14", kUnpluggedTarget);
    ASSERT_TRUE(unplugged.Holding());
    // Unplugged, then killed.
    LiveRegistration(dir_ + "/COM15", kUnpluggedTarget).Die();
    // A hand-made link to where an unplugged board points, with no lock.
    Map("COM16", kUnpluggedTarget);
    LiveRegistration killed(dir_ + "/COM2", orphan.slavePath);
    killed.Die();
    Map("COM3", reused.slavePath);  // no lock at all, and a pty
    Map("COM4", "/dev/pts/nonexistent-999");
    Map("COM5", "/dev/ttyS0");  // the user's own mappings
    // A mapping counts even while its device is absent; the entry is still followed, and the open
    // can then fail on the missing node.
    Map("COM9", "/dev/serial/by-id/usb-unplugged-if00-port0");
    // What is no link to a serial device is never opened as one.
    std::ofstream(dir_ + "/COM6") << "not a link";
    mkdir((dir_ + "/COM10").c_str(), 0700);
    Map("COM11", "/dev/null");
    Map("COM12", "/etc/shadow");
    Map("COM13", "/dev/tty");
    // A board moving in: locked, the link not yet its own.
    LiveRegistration claiming(dir_ + "/COM7", orphan.slavePath, moving.slavePath);
    // COM7 shows that a held lock alone does not make an entry live: the link must also point at
    // the holder's own board.
    ASSERT_TRUE(claiming.Holding());

    // Entry means the path of the link itself, not its target; Nowhere means an empty path; Uart
    // means the ttyS convention, here /dev/ttyS7 for COM8, the one name without an entry.
    enum class Leads { Entry, Nowhere, Uart };
    const struct {
        const char* name;
        Registration state;
        Leads leads;
    } cases[] = {
        {"COM1", Registration::Live, Leads::Entry},         {"COM2", Registration::Stale, Leads::Nowhere},
        {"COM3", Registration::Stale, Leads::Nowhere},      {"COM4", Registration::Stale, Leads::Nowhere},
        {"COM5", Registration::Mapping, Leads::Entry},      {"COM6", Registration::Ignored, Leads::Nowhere},
        {"COM7", Registration::Stale, Leads::Nowhere},      {"COM8", Registration::None, Leads::Uart},
        {"COM9", Registration::Mapping, Leads::Entry},      {"COM10", Registration::Ignored, Leads::Nowhere},
        {"COM11", Registration::Ignored, Leads::Nowhere},   {"COM12", Registration::Ignored, Leads::Nowhere},
        {"COM13", Registration::Ignored, Leads::Nowhere},   {"COM14", Registration::Unplugged, Leads::Nowhere},
        {"COM15", Registration::Stale, Leads::Nowhere},     {"COM16", Registration::Stale, Leads::Nowhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PortRegistrationState(c.name), c.state);
        const PortRoute route = RoutePort(c.name);
        EXPECT_EQ(route.registration, c.state);
        const int n = ComPortNumber(c.name);
        const std::string path = c.leads == Leads::Entry     ? dir_ + "/" + c.name
                                 : c.leads == Leads::Nowhere ? std::string()
                                                             : "/dev/ttyS" + std::to_string(n - 1);
        EXPECT_EQ(route.path, path);
        EXPECT_EQ(route.LeadsNowhere(), c.leads == Leads::Nowhere);
    }

    // The link does not change here, only its holder dies. The name must turn stale rather than
    // fall back to /dev/ttyS0.
    running.Die();
    EXPECT_EQ(PortRegistrationState("COM1"), Registration::Stale);
    EXPECT_TRUE(RoutePort("COM1").LeadsNowhere());
}

// With a UART at /dev/ttyS0, as on many machines: the guard stands in for it
// (it refuses and records every open of /dev/ttyS*), so a name that wrongly
// falls through is seen without reaching the hardware.
TEST_F(PortNamesTest, AClaimedComOneIsNeverOpenedAsTheUart) {
    MakeDir(0700);
    const struct {
        const char* name;
        std::function<void()> arrange;
        bool reachesUart;
    } cases[] = {
        {"unplugged board",
         [&] { held_ = std::make_unique<LiveRegistration>(dir_ + "/COM1", kUnpluggedTarget); }, false},
        {"board gone", [&] { LiveRegistration(dir_ + "/COM1", "/dev/pts/9999").Die(); }, false},
        {"board gone while unplugged", [&] { LiveRegistration(dir_ + "/COM1", kUnpluggedTarget).Die(); }, false},
        {"a note, no link", [&] { std::ofstream(dir_ + "/COM1") << "a note"; }, false},
        {"never registered", [] {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // The guard's record outlasts a round, so it is cleared to let each case see only its own
        // opens.
        ForgetUartOpens();
        const HANDLE port = OpenBoardPort("COM1", 38400);
        // Read straight after the open, before the checks below can make calls that replace the
        // error.
        const int error = PortLastError();
        // The open fails in every case, in the last one because the guard refuses it, so only the
        // recorded opens tell the cases apart.
        ASSERT_EQ(port, INVALID_HANDLE_VALUE);
        EXPECT_EQ(UartOpensTried(), c.reachesUart ? std::vector<std::string>{"/dev/ttyS0"} : std::vector<std::string>{});
        if (!c.reachesUart) {
            EXPECT_EQ(error, ENOENT);
        }
        // The holder goes first, then the entry and its lock file. The last case depends on this:
        // it needs COM1 to have no entry at all. Results are ignored, as some cases leave no lock
        // or entry.
        held_.reset();
        unlink((dir_ + "/COM1").c_str());
        unlink((dir_ + "/COM1.lock").c_str());
    }
}

TEST_F(PortNamesTest, DirectoryOpenToOthersIsIgnored) {
    MakeDir(0755);
    Map("COM1", "/dev/null");
    EXPECT_FALSE(PortDirectoryTrusted(dir_));
    // An entry that was looked at would keep COM1 from the ttyS convention, so this result shows
    // that the directory as a whole was passed over.
    EXPECT_EQ(ResolvePortName("COM1"), "/dev/ttyS0");
}

TEST_F(PortNamesTest, SymlinkedDirectoryIsIgnored) {
    const std::string real = runtime_ + "/elsewhere";
    // The real directory has the private mode 0700, so the link in the path is the only reason
    // left to ignore it.
    ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
    ASSERT_EQ(symlink(real.c_str(), dir_.c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", (real + "/COM1").c_str()), 0);
    EXPECT_EQ(ResolvePortName("COM1"), "/dev/ttyS0");
}

}  // namespace

namespace {

TEST_F(PortNamesTest, DirectoryOwnedBySomeoneElseIsIgnored) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to hand the directory to another user";
    MakeDir(0700);
    Map("COM1", "/dev/null");
    // Ownership is changed last and the mode stays 0700, so the owner is the only thing that
    // differs from an accepted directory.
    ASSERT_EQ(lchown(dir_.c_str(), 65534, 65534), 0);
    EXPECT_EQ(ResolvePortName("COM1"), "/dev/ttyS0");
}

}  // namespace
