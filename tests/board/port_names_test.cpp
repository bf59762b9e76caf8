/*
 * Checks how a COMn name becomes a path: through an entry in the user's port directory when that
 * entry may be followed, otherwise by the convention that COMn is /dev/ttyS<n-1>. Each test gets a
 * fresh runtime directory, creates the port directory with the mode it needs and puts links in it,
 * some backed by a process that acts as a running board. The directory's own mode, type and owner
 * are tested as well, since they decide whether its entries count at all.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "board/port/port_names_posix.h"
#include "tests/board/live_registration.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_runtime_dir.h"

namespace fs = std::filesystem;

namespace {

class PortNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.Made());
        runtime_ = runtime.Path();
        dir_ = runtime.PortDir();
    }
    void MakeDir(mode_t mode) {
        ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
        // mkdir's mode is reduced by the umask, so chmod sets the exact bits a test asks for.
        ASSERT_EQ(chmod(dir_.c_str(), mode), 0);
    }
    // A bare link with no process behind it, unlike a LiveRegistration.
    void Map(const std::string& com, const std::string& target) {
        ASSERT_EQ(symlink(target.c_str(), (dir_ + "/" + com).c_str()), 0);
    }

    testsupport::TempRuntimeDir runtime{"pelidrome-names"};
    std::string runtime_, dir_;
};

TEST_F(PortNamesTest, DirectoryFollowsXdgRuntimeDir) {
    EXPECT_EQ(UserPortDirectory(), dir_);
    // Without the variable the directory lies in /tmp and carries the user's number, so two users
    // do not share one.
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(UserPortDirectory(), "/tmp/pelidrome-" + std::to_string(getuid()));
}

TEST_F(PortNamesTest, NamesWithoutMappingFollowTheDeviceConvention) {
    // Only "COM" in capitals followed by a plain number from 1 up is translated: COM12 gives 12 -
    // 1 = 11. A leading zero, sign, space, trailing text or a number too large leaves the name as
    // it is.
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
// for a device, is followed; anything else falls back to the ttyS convention.
TEST_F(PortNamesTest, EntriesAreFollowedOnlyWhenLiveOrTheUsersOwn) {
    MakeDir(0700);
    PtyPair live, orphan, reused, moving;
    LiveRegistration running(dir_ + "/COM1", live.slavePath);
    ASSERT_TRUE(running.Holding());
    LiveRegistration killed(dir_ + "/COM2", orphan.slavePath);
    killed.Die();
    Map("COM3", reused.slavePath);  // no lock at all, and a pty
    // A missing pty means a board that is gone, so this is stale, while the unplugged by-id name
    // below remains the user's mapping although its target is missing too.
    Map("COM4", "/dev/pts/nonexistent-999");
    Map("COM5", "/dev/ttyS0");  // the user's own mappings
    Map("COM9", "/dev/serial/by-id/usb-unplugged-if00-port0");
    // What is no link to a serial device is never opened as one.
    std::ofstream(dir_ + "/COM6") << "not a link";
    mkdir((dir_ + "/COM10").c_str(), 0700);
    Map("COM11", "/dev/null");
    Map("COM12", "/etc/shadow");
    Map("COM13", "/dev/tty");
    // A board moving in: locked, the link not yet its own.
    LiveRegistration claiming(dir_ + "/COM7", orphan.slavePath, moving.slavePath);
    ASSERT_TRUE(claiming.Holding());

    const struct {
        const char* name;
        Registration state;
        bool followed;
    } cases[] = {
        {"COM1", Registration::Live, true},    {"COM2", Registration::Stale, false},
        {"COM3", Registration::Stale, false},  {"COM4", Registration::Stale, false},
        {"COM5", Registration::Mapping, true}, {"COM6", Registration::Ignored, false},
        {"COM7", Registration::Stale, false},  {"COM8", Registration::None, false},
        {"COM9", Registration::Mapping, true}, {"COM10", Registration::Ignored, false},
        {"COM11", Registration::Ignored, false}, {"COM12", Registration::Ignored, false},
        {"COM13", Registration::Ignored, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortRegistrationState(c.name), c.state) << c.name;
        const int n = ComPortNumber(c.name);
        // A followed name resolves to the entry itself, not to the link's target. One that is not
        // followed gives, for COM13, /dev/ttyS12.
        EXPECT_EQ(ResolvePortName(c.name), c.followed ? dir_ + "/" + c.name : "/dev/ttyS" + std::to_string(n - 1))
            << c.name;
    }

    // The same name changes its answer as soon as the board dies, so the state has to be looked up
    // anew on each call.
    running.Die();
    EXPECT_EQ(PortRegistrationState("COM1"), Registration::Stale);
    EXPECT_EQ(ResolvePortName("COM1"), "/dev/ttyS0");
}

TEST_F(PortNamesTest, DirectoryOpenToOthersIsIgnored) {
    MakeDir(0755);
    Map("COM1", "/dev/null");
    // Mode 0755 gives others only reading and searching, and that already rules the directory out.
    EXPECT_FALSE(PortDirectoryTrusted(dir_));
    EXPECT_EQ(ResolvePortName("COM1"), "/dev/ttyS0");
}

TEST_F(PortNamesTest, SymlinkedDirectoryIsIgnored) {
    const std::string real = runtime_ + "/elsewhere";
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
    // The mode stays 0700, so the owner is what differs from a directory that is used.
    ASSERT_EQ(lchown(dir_.c_str(), 65534, 65534), 0);
    EXPECT_EQ(ResolvePortName("COM1"), "/dev/ttyS0");
}

}  // namespace
