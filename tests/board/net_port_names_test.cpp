// The user's network port names: the file as a person edits it, and what
// the port list and an open make of it.
#include "board/network_ports.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "board/port_discovery.h"
#include "board/port/net_line.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_config_dir.h"

namespace {

class NetPortNames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config_.Made());
        dir_ = config_.Path();
        // Made here because an ofstream creates the file but not its directory.
        std::filesystem::create_directories(dir_ + "/pelidrome");
    }
    // The stream is a temporary, so the file is written and closed by the end of the statement and
    // the code under test reads the full text. Earlier contents are replaced.
    void Write(const std::string& text) { std::ofstream(dir_ + "/pelidrome/ports") << text; }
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

}  // namespace
