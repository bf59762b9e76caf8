// The user's network port names: the file as a person edits it, and what
// the port list and an open make of it.
#include "board/network_ports.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <atomic>
#include <thread>

#include "board/board_link.h"
#include "board/port_discovery.h"
#include "board/port/net_line.h"
#include "tests/support/file_text.h"
#include "tests/support/ser2net_server.h"
#include "tests/support/temp_config_dir.h"

namespace {

class NetPortNames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config_.Made());
        dir_ = config_.Path();
        std::filesystem::create_directories(dir_ + "/pelidrome");
    }
    void Write(const std::string& text) { std::ofstream(File()) << text; }
    std::string File() const { return dir_ + "/pelidrome/ports"; }
    testsupport::TempConfigDir config_{"pelidrome-names"};
    std::string dir_;
};

TEST_F(NetPortNames, TheFileAsAPersonWritesIt) {
    // Confirms that the code under test looks at the very file that Write fills.
    EXPECT_EQ(NetPortNamesFile(), dir_ + "/pelidrome/ports");
    Write("# the lab\n"
          "COM5 rfc2217://lab-pi:7000   # by the window\r\n"
          "\n"
          "  COM12\tsocket://[::1]:7001\n"
          "COM6 rfc2217://lab-pi\n"         // no port
          "COM7 rfc2217://a:1 extra\n"      // more than two words
          "ttyUSB0 rfc2217://a:1\n"         // not a COM name
          "COM5 rfc2217://lab-pi:7002\n");  // the last one counts
    const auto m = ReadNetPortNames();
    // The three are COM5, COM12 and COM5 again: a repeated name stays in the list, and
    // NetPortTarget picks the last one.
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].name, "COM5");
    EXPECT_EQ(m[1].url, "socket://[::1]:7001");
    EXPECT_EQ(NetPortTarget("COM5"), "rfc2217://lab-pi:7002");
    // The line for COM6 was dropped for want of a port, so the name comes back unchanged, as a
    // device path does.
    EXPECT_EQ(NetPortTarget("COM6"), "COM6");
    EXPECT_EQ(NetPortTarget("/dev/ttyUSB0"), "/dev/ttyUSB0");
}

TEST_F(NetPortNames, NamesFromCom10AreListedWithTheirUrl) {
    Write("COM5 rfc2217://lab-pi:7000\nCOM12 socket://lab-pi:7001\n");
    std::vector<DiscoveredPort> found{{"COM12", "COM12 (/dev/pts/9)", "/dev/pts/9"}, {"/dev/ttyUSB0", "ttyUSB0", ""}};
    AddMappedNetPorts(found);
    // COM12 was found already, so its device is replaced instead of a second entry being added.
    // COM5 is below COM10 and is not added, which keeps the count at two.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "COM12");
    EXPECT_EQ(found[0].device, "socket://lab-pi:7001");  // the tooltip's second line
    EXPECT_EQ(found[1].name, "/dev/ttyUSB0");
}

TEST_F(NetPortNames, MapReplacesAndUnmapKeepsTheRest) {
    Write("# mine\nCOM3 rfc2217://a:1\n");
    std::string error;
    ASSERT_TRUE(MapNetPort("COM3", "rfc2217://b:2", &error)) << error;
    ASSERT_TRUE(MapNetPort("COM4", "socket://c:3", &error)) << error;
    EXPECT_EQ(NetPortTarget("COM3"), "rfc2217://b:2");
    ASSERT_TRUE(UnmapNetPort("COM3", &error)) << error;
    // The name is already gone, so a second removal reports failure.
    EXPECT_FALSE(UnmapNetPort("COM3", &error));
    // The comment line survives the edits, and the new name stands after it.
    EXPECT_EQ(ReadFile(dir_ + "/pelidrome/ports"), "# mine\nCOM4 socket://c:3\n");
}

// A file that is no place to keep names is not read, at once, and the
// reason says what it is; COM names then are serial ports.
TEST_F(NetPortNames, AFileNotToTrustIsNotRead) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* says;
    };
    const Case cases[] = {
        {"a FIFO", [](const std::string& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); }, "is not a regular file"},
        {"a link to /dev/zero", [](const std::string& f) { fs::create_symlink("/dev/zero", f); },
         "is not a regular file"},
        {"a directory", [](const std::string& f) { fs::create_directory(f); }, "is not a regular file"},
        {"too large",
         [](const std::string& f) {
             std::ofstream out(f);
             const std::string line = "COM5 rfc2217://lab-pi:7000\n";
             for (std::size_t n = 0; n <= 1024 * 1024; n += line.size()) out << line;
         },
         "is larger than 1048576 bytes"},
        {"writable by others",
         [](const std::string& f) {
             std::ofstream(f) << "COM5 rfc2217://lab-pi:7000\n";
             chmod(f.c_str(), 0666);
         },
         "may be changed by other users"},
        {"another user's",
         [](const std::string& f) {
             std::ofstream(f) << "COM5 rfc2217://lab-pi:7000\n";
             ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0);
         },
         "belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove_all(File(), ec);
        c.make(File());
        const auto start = std::chrono::steady_clock::now();
        std::string problem;
        EXPECT_TRUE(ReadNetPortNames(&problem).empty());
        EXPECT_NE(problem.find(File() + " " + c.says), std::string::npos) << problem;
        EXPECT_EQ(NetPortTarget("COM5", &problem), "COM5");
        EXPECT_FALSE(problem.empty());
        std::string error;
        EXPECT_FALSE(MapNetPort("COM6", "rfc2217://lab-pi:7001", &error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
    // A link to a file of the user's own is followed (a dotfile manager's).
    fs::remove_all(File());
    std::ofstream(dir_ + "/kept") << "COM5 rfc2217://lab-pi:7000\n";
    fs::create_symlink(dir_ + "/kept", File());
    std::string problem;
    EXPECT_EQ(NetPortTarget("COM5", &problem), "rfc2217://lab-pi:7000");
    EXPECT_EQ(problem, "");
}

// What a writer puts beside the file is never reached through a link
// planted there, and the file is mode 0600 afterwards.
TEST_F(NetPortNames, AWriterFollowsNoPlantedLink) {
    const std::string victim = dir_ + "/victim";
    std::ofstream(victim) << "precious\n";
    std::filesystem::create_symlink(victim, File() + ".new");
    std::string error;
    ASSERT_TRUE(MapNetPort("COM3", "rfc2217://b:2", &error)) << error;
    EXPECT_EQ(ReadFile(victim), "precious\n");
    EXPECT_EQ(NetPortTarget("COM3"), "rfc2217://b:2");
    struct stat st {};
    ASSERT_EQ(lstat(File().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A link at the lock's name is not followed either: the write is refused.
    std::filesystem::create_symlink(victim, File() + ".lock.tmp");
    std::filesystem::remove(File() + ".lock");
    std::filesystem::rename(File() + ".lock.tmp", File() + ".lock");
    EXPECT_FALSE(MapNetPort("COM4", "rfc2217://c:3", &error));
    EXPECT_EQ(ReadFile(victim), "precious\n");
}

// Hosts that would break the file's lines or the screen's text.
TEST_F(NetPortNames, AHostWithSpacesOrControlCharactersIsRefused) {
    std::string error;
    for (const char* url : {"rfc2217://a\nCOM1:7000", "rfc2217://a b:7000", "socket://a\x1b:7000"}) {
        EXPECT_FALSE(MapNetPort("COM12", url, &error)) << url;
    }
    EXPECT_EQ(ReadFile(File()), "");
    Write("COM12 rfc2217://a\x01" "b:7000\nCOM13 rfc2217://ab:7000\n");
    const auto m = ReadNetPortNames();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].name, "COM13");
}

// Another program mapping and unmapping the name while it is opened: each
// open goes the one way or the other, as the file was when it looked.
TEST_F(NetPortNames, AnOpenSeesTheNameOneWayWhileItChanges) {
    const std::string url = "rfc2217://127.0.0.1:" + std::to_string(FreeLoopbackPort());
    std::atomic<bool> done{false};
    std::thread toggler([&] {
        std::string error;
        while (!done) {
            MapNetPort("COM12", url, &error);
            UnmapNetPort("COM12", &error);
        }
    });
    int refused = 0, missing = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((refused < 50 || missing < 50) && std::chrono::steady_clock::now() < until) {
        const HANDLE port = OpenBoardPort("COM12", 38400);
        const int error = PortLastError();
        ASSERT_EQ(port, INVALID_HANDLE_VALUE);
        // Refused by the loopback port, or no /dev/ttyS11.
        if (error == ECONNREFUSED) ++refused;
        else if (error == ENOENT) ++missing;
        else ADD_FAILURE() << "error " << error;
    }
    done = true;
    toggler.join();
    EXPECT_GE(refused, 50);
    EXPECT_GE(missing, 50);
}

// The shown form of a host: whole up to the limit, else its start and end
// around an ellipsis, never cutting a character in two.
TEST(ShownNetPortUrl, ShortensOnlyLongHosts) {
    const std::string forty(40, 'a');
    const std::string longName = std::string(30, 'b') + "-middle-" + std::string(30, 'c');
    const std::string kana = "\u30dc\u30fc\u30c9";  // three characters, nine bytes
    std::string longKana;
    for (int i = 0; i < 20; ++i) longKana += kana;
    const struct {
        std::string url, shown;
    } cases[] = {
        {"rfc2217://lab-pi:7000", "rfc2217://lab-pi:7000"},
        {"rfc2217://" + forty + ":7000", "rfc2217://" + forty + ":7000"},
        {"socket://" + longName + ":7001", "socket://" + std::string(19, 'b') + "\u2026" + std::string(19, 'c') + ":7001"},
        {"rfc2217://[fe80::1%" + longName + "]:1",
         "rfc2217://[fe80::1%" + std::string(11, 'b') + "\u2026" + std::string(19, 'c') + "]:1"},
        {"rfc2217://" + longKana + ":2", "rfc2217://" + longKana.substr(0, 19 * 3) + "\u2026" +
                                             longKana.substr(longKana.size() - 19 * 3) + ":2"},
        {"COM5", "COM5"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShownNetPortUrl(c.url), c.shown) << c.url;
}

}  // namespace
