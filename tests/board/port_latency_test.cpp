// What a port's driver holds a reply for, read from a sysfs tree made here:
// the FTDI driver's latency timer and a 16550's receive trigger level.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "board/port_diagnosis.h"
#include "board/port_latency.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own directory that plays the part of /sys. LookAtLatency takes it as its
// second argument, while the advice it returns still names the real /sys paths.
class FakeSysfs : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/fake-sysfs-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a failed clean-up cannot fail the
        // test.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // The file name starts with a slash and is appended as text; joining it with the path operator
    // / would drop root_, because an absolute right-hand side replaces the left.
    void Write(const std::string& file, const std::string& value) const {
        const fs::path path = root_ + file;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << value << "\n";
    }

    std::string root_;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(FakeSysfs, ReportsTheLatencyAndHowToLowerIt) {
    Write("/bus/usb-serial/devices/ttyUSB0/latency_timer", "16");
    Write("/bus/usb-serial/devices/ttyUSB1/latency_timer", "1");
    Write("/class/tty/ttyS0/rx_trig_bytes", "14");
    Write("/class/tty/ttyS1/rx_trig_bytes", "1");
    // This port has a class entry but neither attribute, so nothing is reported for it; the
    // malformed timer of ttyUSB2 ends the same way.
    Write("/class/tty/ttyACM0/dev", "166:0");
    Write("/bus/usb-serial/devices/ttyUSB2/latency_timer", "not a number");
    const struct {
        std::string device, text, fix;  // "" fix: none expected
    } cases[] = {
        {"/dev/ttyUSB0", "latency timer 16 ms: every reply waits for it, a full LCD update takes about 2.7 s",
         "echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer for now; for good, a udev rule: "
         "ACTION==\"add\", SUBSYSTEM==\"usb-serial\", DRIVER==\"ftdi_sio\", ATTR{latency_timer}=\"1\""},
        {"/dev/ttyUSB1", "latency timer 1 ms", ""},
        {"/dev/ttyS0",
         "receive trigger 14 bytes: a one-byte reply waits the UART's character time-out, four characters (1.1 ms "
         "at 38400 bit/s): a full LCD update takes about 0.3 s",
         "echo 1 | sudo tee /sys/class/tty/ttyS0/rx_trig_bytes for now; for good, a udev rule: ACTION==\"add\", "
         "SUBSYSTEM==\"tty\", KERNEL==\"ttyS0\", ATTR{rx_trig_bytes}=\"1\""},
        {"/dev/ttyS1", "receive trigger 1 byte", ""},
        {"/dev/ttyACM0", "", ""},
        {"/dev/ttyUSB2", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        const PortLatency latency = LookAtLatency(c.device, root_);
        if (c.text.empty()) {
            EXPECT_EQ(latency.text, "");
        } else {
            // rfind from position 0 can only match at the start, so this is a prefix test and
            // leaves open what follows; the empty cases above are compared whole.
            EXPECT_EQ(latency.text.rfind(c.text, 0), 0u) << latency.text;
        }
        if (c.fix.empty()) {
            EXPECT_EQ(latency.fix, "");
        } else {
            EXPECT_EQ(latency.fix.rfind(c.fix, 0), 0u) << latency.fix;
        }
    }
}

// The adapter is chosen by its stable by-id name: the node behind it counts.
TEST_F(FakeSysfs, FollowsTheLinkToTheDeviceNode) {
    Write("/bus/usb-serial/devices/ttyUSB7/latency_timer", "16");
    const std::string node = root_ + "/ttyUSB7";
    // The link needs an existing target to resolve to; an ordinary one-byte file does, since only
    // its name ttyUSB7 matters for finding the timer.
    std::ofstream(node).put('\0');
    const std::string byId = root_ + "/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    ASSERT_EQ(symlink(node.c_str(), byId.c_str()), 0);
    EXPECT_TRUE(Has(LookAtLatency(byId, root_).text, "latency timer 16 ms")) << LookAtLatency(byId, root_).text;
}

// The figures agree with two lines of 40 characters: 3 + 80 + 2 + 80 = 165 bytes, each
// acknowledged. Held 16 ms each they cost 2.64 s, plus about 0.09 s on the wire, so 2.7 s.
TEST(PortLatency, CostOfAHeldReplyOnAFullLcdUpdate) {
    EXPECT_EQ(LatencyCostText(16), "a full LCD update takes about 2.7 s (0.1 s on the wire)");
    EXPECT_EQ(LatencyCostText(1), "a full LCD update takes about 0.3 s (0.1 s on the wire)");
}

TEST(PortLatency, DiagnosisLineEndsWithItOnlyWhenThePortOpens) {
    PortDiagnosis d;
    d.name = "COM1";
    d.resolved = "/dev/ttyUSB0";
    d.exists = true;
    d.latency = {"latency timer 16 ms", "echo 1 | sudo tee X"};
    EXPECT_EQ(FormatDiagnosisLine(d),
              "Pelidrome: \"COM1\" (/dev/ttyUSB0): can be opened; latency timer 16 ms; to lower it: echo 1 | sudo tee X");
    const std::pair<int, const char*> failures[] = {{EACCES, "Permission denied"}, {EBUSY, "Device or resource busy"}};
    // The latency set above stays in d, so these lines also show that it is left out once there is
    // an error.
    for (const auto& [error, reason] : failures) {
        SCOPED_TRACE(reason);
        d.error = error;
        d.reason = reason;
        EXPECT_EQ(FormatDiagnosisLine(d), std::string("Pelidrome: cannot open \"COM1\" (/dev/ttyUSB0): ") + reason);
    }
}

}  // namespace
