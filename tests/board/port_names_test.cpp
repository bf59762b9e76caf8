#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "board/port_names_posix.h"

namespace fs = std::filesystem;

namespace {

// A private XDG_RUNTIME_DIR for the test's lifetime.
class PortNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pelidrome-names-XXXXXX";
        runtime_ = mkdtemp(pattern);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old != nullptr) saved_ = old;
        hadOld_ = old != nullptr;
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        dir_ = runtime_ + "/pelidrome";
    }
    void TearDown() override {
        if (hadOld_) setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        else unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(runtime_);
    }
    void MakeDir(mode_t mode) {
        ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
        ASSERT_EQ(chmod(dir_.c_str(), mode), 0);
    }
    void Map(const std::string& com, const std::string& target) {
        ASSERT_EQ(symlink(target.c_str(), (dir_ + "/" + com).c_str()), 0);
    }

    std::string runtime_, dir_, saved_;
    bool hadOld_ = false;
};

TEST_F(PortNamesTest, DirectoryFollowsXdgRuntimeDir) {
    EXPECT_EQ(UserPortDirectory(), dir_);
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(UserPortDirectory(), "/tmp/pelidrome-" + std::to_string(getuid()));
}

TEST_F(PortNamesTest, NamesWithoutMappingFollowTheDeviceConvention) {
    const std::pair<const char*, const char*> cases[] = {
        {"COM1", "/dev/ttyS0"},        {"COM9", "/dev/ttyS8"},   {"COM12", "/dev/ttyS11"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"COM0", "COM0"},      {"COM01", "COM01"},
        {"COMx", "COMx"},              {"com1", "com1"},         {"", ""},
        {"COM1/../x", "COM1/../x"},
    };
    for (const auto& [name, resolved] : cases) EXPECT_EQ(ResolvePortName(name), resolved) << name;
}

TEST_F(PortNamesTest, TrustedDirectoryEntryIsUsed) {
    MakeDir(0700);
    Map("COM3", "/dev/pts/999");
    EXPECT_EQ(ResolvePortName("COM3"), dir_ + "/COM3");
    EXPECT_EQ(ResolvePortName("COM4"), "/dev/ttyS3");
}

TEST_F(PortNamesTest, DirectoryOpenToOthersIsIgnored) {
    MakeDir(0755);
    Map("COM1", "/dev/pts/999");
    EXPECT_FALSE(PortDirectoryTrusted(dir_));
    EXPECT_EQ(ResolvePortName("COM1"), "/dev/ttyS0");
}

TEST_F(PortNamesTest, SymlinkedDirectoryIsIgnored) {
    const std::string real = runtime_ + "/elsewhere";
    ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
    ASSERT_EQ(symlink(real.c_str(), dir_.c_str()), 0);
    ASSERT_EQ(symlink("/dev/pts/999", (real + "/COM1").c_str()), 0);
    EXPECT_EQ(ResolvePortName("COM1"), "/dev/ttyS0");
}

}  // namespace

namespace {

TEST_F(PortNamesTest, DirectoryOwnedBySomeoneElseIsIgnored) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to hand the directory to another user";
    MakeDir(0700);
    Map("COM1", "/dev/pts/999");
    ASSERT_EQ(lchown(dir_.c_str(), 65534, 65534), 0);
    EXPECT_EQ(ResolvePortName("COM1"), "/dev/ttyS0");
}

}  // namespace
