// Port names, discovery and diagnosis on Win32, under Wine against the
// virtual board: COM10 is mapped to the same board pty as COM1
// (tools/wine-prefix.sh), COM9 to a device that is gone.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "board/board_port.h"
#include "board/port_diagnosis.h"
#include "board/port_discovery.h"
#include "board/port/port_names_win32.h"
#include "board_peer.h"
#include "tests/support/hex_text.h"

namespace {

using board_peer::Ask;

// What WriteDiagnosticLine puts on standard error.
std::string StderrOf(const std::string& line) {
    // The line is written and read back on one thread, with nothing reading during the write. The
    // pipe is therefore asked for 65536 bytes, so that a diagnosis line fits and the write does
    // not block.
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, 1 << 16)) return "no pipe";
    const HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, writeEnd);
    WriteDiagnosticLine(line);
    // Standard error gets its old handle back before the write end is closed, so it never names a
    // closed handle.
    SetStdHandle(STD_ERROR_HANDLE, saved);
    // The read loop below ends when ReadFile fails on a pipe with no writer left. With this end
    // still open, it would wait for ever after the last byte.
    CloseHandle(writeEnd);
    std::string text;
    char buf[1024];
    DWORD n = 0;
    while (ReadFile(readEnd, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
    CloseHandle(readEnd);
    return text;
}

TEST(Win32PortNames, ComTenAndAboveGoThroughTheDeviceNamespace) {
    // The prefix goes to plain numbers from 10 up. A sign, a leading zero, letters after COM or a
    // prefix already there leave the name as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"COM1", "COM1"},
        {"COM9", "COM9"},
        {"COM10", "\\\\.\\COM10"},
        {"COM256", "\\\\.\\COM256"},
        {"COM1000", "\\\\.\\COM1000"},
        {"COM+10", "COM+10"},
        {"COM010", "COM010"},
        {"COMX", "COMX"},
        {"\\\\.\\COM3", "\\\\.\\COM3"},
    };
    for (const auto& [name, path] : cases) EXPECT_EQ(Win32PortPath(name), path) << name;
}

class Win32ComTen : public ::testing::Test {
protected:
    void SetUp() override { Ask("board"); }
    BoardPort port_;
};

TEST_F(Win32ComTen, OpensAndReachesTheBoard) {
    // The bare name is a file in the current directory to the system.
    const HANDLE bare = CreateFileA("COM10", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // If the bare name opened, the Open below could succeed without any change to the path and
    // would prove nothing about it.
    EXPECT_EQ(bare, INVALID_HANDLE_VALUE) << "control: bare COM10 opened";
    if (bare != INVALID_HANDLE_VALUE) CloseHandle(bare);

    ASSERT_TRUE(port_.Open("COM10", 38400)) << "GetLastError " << port_.Error();
    EXPECT_EQ(UpdateLcd(port_.Handle(), "COM10", "ok"), 1);
    // The board reports the 16 columns it shows.
    auto shown = [](std::string text) {
        // Short texts are padded with spaces to the full row: "ok" gains 14 of them, "COM10" gains
        // 11.
        text.resize(16, ' ');
        return hex_text::ToHex(std::vector<std::uint8_t>(text.begin(), text.end()));
    };
    EXPECT_EQ(Ask("lcd"), shown("COM10") + " " + shown("ok"));
}

TEST(Win32Discovery, SerialCommPortsAfterComNine) {
    std::vector<std::string> listed;
    for (const SerialCommEntry& e : SerialCommPorts()) listed.push_back(e.port);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "COM1"), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), "COM10"), listed.end());
    // The order is by number, not by text, which would put COM10 before COM2.
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end(), [](const std::string& a, const std::string& b) {
        return ComPortNumber(a) < ComPortNumber(b);
    }));

    const std::vector<DiscoveredPort> ports = DiscoverPorts();
    ASSERT_FALSE(ports.empty());
    EXPECT_EQ(ports.front().name, "COM10");
    // With a start position of 0, rfind can match at the front only, so this asks whether the
    // label begins with the name.
    EXPECT_EQ(ports.front().label.rfind("COM10", 0), 0u) << ports.front().label;
    for (const DiscoveredPort& p : ports) {
        const int n = ComPortNumber(p.name);
        EXPECT_TRUE(n == 0 || n >= 10) << p.name << ": COM1-COM9 are in the list already";
    }
    const std::vector<std::string> names = ListSerialDevices();
    EXPECT_NE(std::find(names.begin(), names.end(), "COM10"), names.end());
}

TEST(Win32Diagnosis, MissingPortNamesThePortsThatExist) {
    // Clearing the last error first keeps an older code from passing for the cause of this failed
    // open.
    SetLastError(0);
    ASSERT_EQ(OpenBoardPort("COM42", 38400), INVALID_HANDLE_VALUE);
    // GetLastError is evaluated before DiagnosePort runs, so system calls made during the
    // diagnosis cannot replace the code of the open.
    const PortDiagnosis d = DiagnosePort("COM42", static_cast<int>(GetLastError()));
    EXPECT_FALSE(d.exists);
    EXPECT_EQ(d.resolved, "\\\\.\\COM42");
    EXPECT_EQ(d.error, ERROR_FILE_NOT_FOUND);
    EXPECT_NE(std::find(d.available.begin(), d.available.end(), "COM10"), d.available.end());
    const std::string line = FormatDiagnosisLine(d);
    // The start and the later pieces are matched separately. The text between the path and "(error
    // 2)" stays unchecked; 2 is the value of ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(line.rfind("Pelidrome: cannot open \"COM42\" (\\\\.\\COM42): ", 0), 0u) << line;
    EXPECT_NE(line.find("(error 2); ports here: COM1, "), std::string::npos) << line;
    EXPECT_NE(line.find("; fix: plug the adapter in and choose its COM port from the list"), std::string::npos) << line;

    // The formatted line carries no line end of its own; WriteDiagnosticLine adds the carriage
    // return and line feed.
    EXPECT_EQ(StderrOf(line), line + "\r\n");
}

TEST(Win32Diagnosis, ExistingPortIsFound) {
    // No error code is passed and no open is tried, so the port has to be found by looking it up,
    // and the error stays 0.
    const PortDiagnosis d = DiagnosePort("COM10");
    EXPECT_TRUE(d.exists);
    EXPECT_EQ(d.error, 0);
    EXPECT_FALSE(d.device.empty());
    EXPECT_EQ(d.registration, Registration::None);
}

}  // namespace
