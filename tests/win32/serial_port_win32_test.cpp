// The Win32 serial backend and the protocol on top of it, run under Wine
// against the virtual board: COM1 reaches a fresh board pty for every test,
// COM8 a device that is no serial port, COM9 one whose device is gone
// (tools/test-wine.sh).
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "board/board_port.h"
#include "board/port/port_io.h"
#include "board_peer.h"
#include "tests/support/hex_text.h"
#include "res/string_table.h"
#include "tests/support/lcd_wire.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

bool RunningUnderWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

using board_peer::Ask;

// "baud=38400 bits=8 ..." as name -> value.
std::map<std::string, long> Fields(const std::string& text) {
    std::map<std::string, long> fields;
    std::istringstream in(text);
    std::string field;
    while (in >> field) {
        const auto eq = field.find('=');
        fields[field.substr(0, eq)] = std::stol(field.substr(eq + 1));
    }
    return fields;
}

std::map<std::string, long> LineSettings() { return Fields(Ask("settings")); }

Bytes Received() {
    Bytes bytes;
    EXPECT_TRUE(hex_text::FromHex(Ask("received"), &bytes));
    return bytes;
}

// The handle value the system gives out next: lowest slot first, so a
// handle that a failed open left behind moves it. (Wine's
// GetProcessHandleCount always reports 0.)
HANDLE NextHandle() {
    const HANDLE probe = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    CloseHandle(probe);
    return probe;
}

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A fresh virtual board behind COM1 for every test.
class Win32Port : public ::testing::Test {
protected:
    void SetUp() override { Ask("board"); }

    void Open(std::uint32_t baud = 38400) {
        ASSERT_TRUE(port_.Open("COM1", baud)) << "GetLastError " << port_.Error();
    }

    BoardPort port_;
};

TEST_F(Win32Port, GreetingGoesOutAsAcknowledgedBytes) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::string line1(res::kGreetingLine1), line2(res::kGreetingLine2);
    EXPECT_EQ(UpdateLcd(port_.Handle(), line1, line2), 1);
    EXPECT_EQ(hex_text::ToHex(Received()), hex_text::ToHex(LcdWire(line1, line2)));
    const Bytes l1(line1.begin(), line1.end()), l2(line2.begin(), line2.end());
    EXPECT_EQ(Ask("lcd"), hex_text::ToHex(l1) + " " + hex_text::ToHex(l2));
}

class Win32PortSpeed : public Win32Port, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(Win32PortSpeed, LineReadsBackAs8E1WithoutXonXoffAndTotalTimeOuts) {
    // Linux gives a new terminal IXON, which Wine reports as fOutX: the open
    // has to switch it off, not inherit it.
    ASSERT_EQ(LineSettings()["ixon"], 1) << "a fresh pty starts with IXON";
    ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
    auto line = LineSettings();
    EXPECT_EQ(line["baud"], static_cast<long>(GetParam()));
    EXPECT_EQ(line["bits"], 8);
    EXPECT_EQ(line["cstopb"], 0);
    EXPECT_EQ(line["parodd"], 0);
    EXPECT_EQ(line["ixon"], 0);
    EXPECT_EQ(line["ixoff"], 0);

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(GetCommState(port_.Handle(), &dcb));
    EXPECT_EQ(dcb.BaudRate, GetParam());
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    if (RunningUnderWine()) {
        // The pty drops PARENB, so Wine reads the line back without parity:
        // check what Wine handed to the kernel instead. Its later steps pass
        // on the line as read back, so PARENB shows in one step only. Wine
        // ignores fParity (INPCK follows Parity), so that is Windows' to show.
        std::vector<std::map<std::string, long>> steps;
        std::istringstream all(Ask("handed"));
        for (std::string step; std::getline(all, step, ';');) steps.push_back(Fields(step));
        ASSERT_FALSE(steps.empty());
        int withParity = 0;
        for (auto& step : steps) {
            if (!step["parenb"]) continue;
            ++withParity;
            EXPECT_EQ(step["parodd"], 0) << "odd or mark parity";
            EXPECT_EQ(step["cmspar"], 0) << "mark or space parity";
        }
        EXPECT_GT(withParity, 0) << "no parity asked for";
        EXPECT_EQ(steps.back()["bits"], 8);
        EXPECT_EQ(steps.back()["cstopb"], 0);
        EXPECT_EQ(steps.back()["inpck"], 1);
    } else {
        EXPECT_EQ(dcb.Parity, EVENPARITY);
        EXPECT_TRUE(dcb.fParity);
    }
    EXPECT_FALSE(dcb.fOutX);
    EXPECT_FALSE(dcb.fInX);
    EXPECT_TRUE(dcb.fBinary);

    // A total deadline for every read and write, nothing per byte or between bytes.
    COMMTIMEOUTS timeouts{};
    ASSERT_TRUE(GetCommTimeouts(port_.Handle(), &timeouts));
    EXPECT_EQ(timeouts.ReadIntervalTimeout, 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, static_cast<DWORD>(PORT_TIMEOUT_MS));
    EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, static_cast<DWORD>(PORT_TIMEOUT_MS));
}

// 14400 is missing: Linux has no such termios speed, and Wine then keeps the
// old one while reporting success.
INSTANTIATE_TEST_SUITE_P(Speeds, Win32PortSpeed, ::testing::Values(4800u, 9600u, 19200u, 38400u, 57600u));

TEST_F(Win32Port, EveryByteValuePassesBothWays) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Bytes all(256), expected;
    for (int v = 0; v < 256; ++v) {
        all[v] = static_cast<std::uint8_t>(v);
        ASSERT_EQ(LcdWriteChar(port_.Handle(), all[v]), BOARD_OK) << "character 0x" << std::hex << v;
        expected.insert(expected.end(), {CMD_LCD_CHAR, all[v]});
    }
    EXPECT_EQ(hex_text::ToHex(Received()), hex_text::ToHex(expected));

    Ask("send " + hex_text::ToHex(all));
    Bytes got(256);
    std::size_t received = 0;
    ASSERT_TRUE(PortRead(port_.Handle(), got.data(), got.size(), &received));
    EXPECT_EQ(received, 256u);
    EXPECT_EQ(hex_text::ToHex(got), hex_text::ToHex(all));
    // A 0x13 from the board must not have stopped our output.
    EXPECT_EQ(LcdStart(port_.Handle()), BOARD_OK);
}

// How long a command may take: answered at once, after the 2 s reply
// time-out, or either.
struct WaitRange {
    int minMs, maxMs;
};
constexpr WaitRange kQuick{0, 1500}, kTimeOut{1900, 6000}, kEither{0, 6000};

struct BoardAnswer {
    const char* name;
    const char* setup;  // peer request scripting the board
    BoardResult result;
    Bytes wire;  // what the board received
    WaitRange wait;
};

void PrintTo(const BoardAnswer& answer, std::ostream* os) { *os << answer.name; }

class Win32PortAnswer : public Win32Port, public ::testing::WithParamInterface<BoardAnswer> {};

TEST_P(Win32PortAnswer, CommandEndsAsTheBoardAnswers) {
    const BoardAnswer& c = GetParam();
    Ask(c.setup);
    ASSERT_NO_FATAL_FAILURE(Open());
    const auto start = Clock::now();
    EXPECT_EQ(SendCommand(port_.Handle(), CMD_LCD_CHAR, 'A'), c.result);
    const auto ms = MsSince(start);
    EXPECT_EQ(hex_text::ToHex(Received()), hex_text::ToHex(c.wire));
    EXPECT_GE(ms, c.wait.minMs);
    EXPECT_LT(ms, c.wait.maxMs);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Win32PortAnswer,
    ::testing::Values(BoardAnswer{"Accepted", "mode normal", BOARD_OK, {0xD9, 'A'}, kQuick},
                      BoardAnswer{"RejectedCommand", "fault reject@0", BOARD_REJECTED, {0xD9}, kQuick},
                      BoardAnswer{"RejectedOperand", "fault reject@1", BOARD_REJECTED, {0xD9, 'A'}, kQuick},
                      BoardAnswer{"RepeatOnce", "fault repeat@0", BOARD_OK, {0xD9, 0xD9, 'A'}, kQuick},
                      BoardAnswer{"RepeatTwice", "fault repeat@0x2", BOARD_NO_REPLY, {0xD9, 0xD9}, kQuick},
                      BoardAnswer{"UnknownReply", "fault garbage@0=00", BOARD_NO_REPLY, {0xD9}, kQuick},
                      BoardAnswer{"Silent", "fault silence@0", BOARD_NO_REPLY, {0xD9}, kTimeOut},
                      // The pending read ends at the hang-up or, if the line goes before
                      // it starts, at the time-out.
                      BoardAnswer{"HungUpBeforeReply", "fault hangup@0", BOARD_IO_ERROR, {0xD9}, kEither}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(Win32Port, ReadFromSilentBoardSucceedsEmptyAfterTimeOut) {
    ASSERT_NO_FATAL_FAILURE(Open());
    std::uint8_t byte = 0;
    std::size_t received = 1;
    const auto start = Clock::now();
    EXPECT_TRUE(PortRead(port_.Handle(), &byte, 1, &received));
    const auto ms = MsSince(start);
    EXPECT_EQ(received, 0u);
    EXPECT_GE(ms, 1900);
    EXPECT_LT(ms, 6000);
}

// Win32 reports both as a successful empty read; the backend must not.
TEST_F(Win32Port, ReadAfterHangUpFailsInsteadOfLookingSilent) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Ask("hangup");
    std::uint8_t byte = 0;
    std::size_t received = 1;
    EXPECT_FALSE(PortRead(port_.Handle(), &byte, 1, &received));
    EXPECT_EQ(received, 0u);
}

TEST_F(Win32Port, HangUpFailsTheNextWriteAtOnce) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Ask("hangup");
    const auto start = Clock::now();
    const BoardResult result = SendByte(port_.Handle(), CMD_LCD_START);
    EXPECT_EQ(result, BOARD_IO_ERROR);
    EXPECT_LT(MsSince(start), 1500);
    const int cause = PortExchangeError(port_.Handle());
    EXPECT_TRUE(PortLineGone(cause)) << cause;
    // Any later call may replace the thread's last error (window-system
    // calls do); the port keeps the failed call's.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(PortExchangeError(port_.Handle()), cause);
    // The result a caller closes the port on; a time-out or a refusal is
    // none, whatever the cause kept from before.
    EXPECT_TRUE(LineGone(port_.Handle(), result));
    EXPECT_FALSE(LineGone(port_.Handle(), BOARD_NO_REPLY));
    EXPECT_FALSE(LineGone(port_.Handle(), BOARD_REJECTED));
}

// What a pulled adapter's handle fails with counts as a gone line; what a
// live line can fail with does not.
TEST(Win32LineGone, ErrorCodesOfARemovedAdapter) {
    for (const DWORD gone : {ERROR_BAD_COMMAND, ERROR_DEVICE_REMOVED, ERROR_DEVICE_NOT_CONNECTED, ERROR_GEN_FAILURE,
                             ERROR_OPERATION_ABORTED, ERROR_ACCESS_DENIED, ERROR_NOT_READY}) {
        EXPECT_TRUE(PortLineGone(static_cast<int>(gone))) << gone;
    }
    for (const DWORD live : {DWORD{ERROR_SUCCESS}, DWORD{ERROR_SEM_TIMEOUT}, DWORD{ERROR_INVALID_PARAMETER},
                             DWORD{ERROR_IO_PENDING}, DWORD{ERROR_FILE_NOT_FOUND}}) {
        EXPECT_FALSE(PortLineGone(static_cast<int>(live))) << live;
    }
    // Only the cause kept with the port counts, not the thread's last error.
    SetLastError(ERROR_DEVICE_REMOVED);
    EXPECT_FALSE(LineGone(INVALID_HANDLE_VALUE, BOARD_IO_ERROR));
}

TEST_F(Win32Port, SecondOpenIsRefused) {
    if (RunningUnderWine()) GTEST_SKIP() << "Wine gives no exclusive access to COM ports";
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(OpenBoardPort("COM1", 38400), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// A 16-bit sample, low byte first, as the board's temperature gives it.
struct AdcAnswer {
    const char* name;
    const char* setup;  // peer request scripting the board
    BoardResult result;
    std::uint32_t sample;  // after the call; 7 is the caller's own value
    Bytes wire;            // what the board received
};

void PrintTo(const AdcAnswer& answer, std::ostream* os) { *os << answer.name; }

class Win32PortAdc : public Win32Port, public ::testing::WithParamInterface<AdcAnswer> {};

TEST_P(Win32PortAdc, SampleIsReadAsTheBoardAnswers) {
    const AdcAnswer& c = GetParam();
    Ask(c.setup);
    ASSERT_NO_FATAL_FAILURE(Open());
    std::uint32_t sample = 7;
    EXPECT_EQ(ReadAdc(port_.Handle(), 0, sample), c.result);
    EXPECT_EQ(sample, c.sample);
    EXPECT_EQ(hex_text::ToHex(Received()), hex_text::ToHex(c.wire));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Win32PortAdc,
    ::testing::Values(AdcAnswer{"HalfSupplyAt25C", "temperature 25", BOARD_OK, 0x8000, {0xD3, 0x00}},
                      AdcAnswer{"LowByteFirst", "temperature 0", BOARD_OK, 0xBDE9, {0xD3, 0x00}},  // E9 BD
                      AdcAnswer{"RejectedCommand", "fault reject@0", BOARD_REJECTED, 7, {0xD3}},
                      AdcAnswer{"ShortSample", "fault shortadc@1", BOARD_NO_REPLY, 7, {0xD3, 0x00}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(Win32Port, OutputsFollowTheCheckBoxes) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::pair<std::array<bool, 4>, const char*> cases[] = {
        {{false, false, false, false}, "F0"},
        {{false, true, false, false}, "D0"},
        {{true, true, true, true}, "00"},
        {{false, false, false, true}, "70"},
    };
    for (const auto& [checked, byte] : cases) {
        ASSERT_EQ(UpdateOutputs(port_.Handle(), checked), 1) << byte;
        EXPECT_EQ(Ask("outputs"), byte);
    }
    EXPECT_EQ(hex_text::ToHex(Received()), "DDF0DDD0DD00DD70");
}

// Every failed open leaves its cause in the last error and no handle behind.
class Win32PortBadOpen : public Win32Port {
protected:
    DWORD FailedOpenError(const char* name, std::uint32_t baud = 38400) {
        const HANDLE next = NextHandle();
        SetLastError(0);
        EXPECT_EQ(OpenBoardPort(name, baud), INVALID_HANDLE_VALUE);
        const DWORD error = GetLastError();
        EXPECT_EQ(NextHandle(), next) << "handle left open";
        return error;
    }
};

TEST_F(Win32PortBadOpen, AbsentDevice) {
    const DWORD error = FailedOpenError("\\\\.\\PELIDROME_NO_SUCH_PORT");
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Win32PortBadOpen, PortWhoseDeviceIsGone) {
    // Windows finds no COM9; Wine has the port but fails its first ioctl.
    const DWORD error = FailedOpenError("COM9");
    if (RunningUnderWine()) {
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    } else {
        EXPECT_TRUE(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) << "GetLastError " << error;
    }
}

// Linux has no termios speed for 14400: on a pty configured before, Wine
// refuses it in SetCommState (error 87).
TEST_F(Win32PortBadOpen, RefusedLineSettingsCloseTheHandleAndKeepTheirError) {
    if (!RunningUnderWine()) GTEST_SKIP() << "a real UART takes 14400";
    ASSERT_NO_FATAL_FAILURE(Open());
    port_.Close();
    EXPECT_EQ(FailedOpenError("COM1", 14400), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Win32PortBadOpen, DeviceThatIsNoSerialPortIsClosedWithTheConfigurationError) {
    // COM8 opens (it is /dev/null) but refuses the serial settings.
    HANDLE raw = CreateFileA("COM8", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(raw, INVALID_HANDLE_VALUE) << "GetLastError " << GetLastError();
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ASSERT_FALSE(GetCommState(raw, &dcb));
    const DWORD configurationError = GetLastError();
    CloseHandle(raw);

    EXPECT_EQ(FailedOpenError("COM8"), configurationError);
}

}  // namespace
