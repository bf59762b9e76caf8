// The FTDI driver's latency timer as the registry holds it, from device keys
// the test writes in the layout of ...\Enum\FTDIBUS under its own key.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "board/port_latency.h"

namespace {

constexpr const char* kRoot = "SOFTWARE\\PelidromeTest\\FTDIBUS";

class FtdiRegistry : public testing::Test {
protected:
    void SetUp() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\PelidromeTest"); }
    void TearDown() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\PelidromeTest"); }

    // One adapter's instance key with its COM name and, unless -1, its timer.
    static void AddDevice(const std::string& device, const char* port, long latency) {
        const std::string path = std::string(kRoot) + "\\" + device + "\\0000\\Device Parameters";
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(port),
                       static_cast<DWORD>(lstrlenA(port) + 1));
        if (latency >= 0) {
            const DWORD value = static_cast<DWORD>(latency);
            RegSetValueExA(key, "LatencyTimer", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        }
        RegCloseKey(key);
    }
};

TEST_F(FtdiRegistry, ReportsThePortsOwnTimerAndWhereToChangeIt) {
    AddDevice("VID_0403+PID_6001+A50285BIA", "COM3", 16);
    AddDevice("VID_0403+PID_6015+DN04ABCDA", "COM4", 1);
    AddDevice("VID_0403+PID_6001+B1234567A", "COM5", -1);

    const PortLatency com3 = LookAtLatency("COM3", kRoot);
    EXPECT_EQ(com3.text, "FTDI latency timer 16 ms: every reply waits for it, a full LCD update takes about 2.7 s "
                         "(0.1 s on the wire)");
    EXPECT_EQ(com3.fix.rfind("Device Manager, Ports (COM & LPT), COM3, Properties, Port Settings, Advanced: "
                             "Latency Timer (msec) 1",
                             0),
              0u)
        << com3.fix;

    const PortLatency com4 = LookAtLatency("com4", kRoot);
    EXPECT_EQ(com4.text, "FTDI latency timer 1 ms");
    EXPECT_EQ(com4.fix, "");

    for (const char* none : {"COM5", "COM6"}) {
        EXPECT_EQ(LookAtLatency(none, kRoot).text, "") << none;
    }
    // Without the driver's key at all, as on most machines.
    EXPECT_EQ(LookAtLatency("COM3", "SOFTWARE\\PelidromeTest\\Absent").text, "");
}

}  // namespace
