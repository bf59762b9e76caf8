// pelidromectl.exe run as its own process under Wine against the virtual
// board: COM1 reaches a fresh board pty for every test, COM9 a device that
// is gone (tools/test-wine.sh).
#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/board_link.h"
#include "tests/support/lcd_wire.h"
#include "tests/win32/board_peer.h"
#include "tests/support/hex_text.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using board_peer::Ask;

std::string Received() { return Ask("received"); }

std::wstring Wide(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// One argument quoted the way CommandLineToArgvW takes it apart.
std::wstring Quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// The tool's Linux path as Wine's Z: drive shows it.
std::wstring ToolPath() {
    std::wstring path = L"Z:" + Wide(PELIDROMECTL_EXE);
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

struct Outcome {
    DWORD code = 0xFFFFFFFF;
    std::string out, err;
};

std::string Drain(HANDLE pipe) {
    std::string text;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
    return text;
}

// Text-mode output ends lines with CR LF.
std::string WithoutCr(std::string text) {
    std::string out;
    for (const char c : text)
        if (c != '\r') out += c;
    return out;
}

Outcome RunTool(const std::vector<std::string>& args, const std::string& input = "") {
    Outcome o;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0) || !CreatePipe(&outRead, &outWrite, &inherit, 0) ||
        !CreatePipe(&errRead, &errWrite, &inherit, 0)) {
        ADD_FAILURE() << "CreatePipe " << GetLastError();
        return o;
    }
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

    std::wstring commandLine = Quoted(ToolPath());
    for (const auto& a : args) commandLine += L" " + Quoted(Wide(a));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    si.hStdError = errWrite;
    PROCESS_INFORMATION pi{};
    const BOOL started =
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(inRead);
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (!started) {
        ADD_FAILURE() << "CreateProcessW " << GetLastError();
        CloseHandle(inWrite);
        CloseHandle(outRead);
        CloseHandle(errRead);
        return o;
    }
    DWORD written = 0;
    WriteFile(inWrite, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    CloseHandle(inWrite);
    std::thread errReader([&] { o.err = Drain(errRead); });
    o.out = Drain(outRead);
    errReader.join();
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 99);
        ADD_FAILURE() << "pelidromectl did not end";
    }
    GetExitCodeProcess(pi.hProcess, &o.code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(outRead);
    CloseHandle(errRead);
    o.out = WithoutCr(o.out);
    o.err = WithoutCr(o.err);
    return o;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class WineCli : public ::testing::Test {
protected:
    void SetUp() override { Ask("board"); }
};

struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    Bytes wire;
    std::string out;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class WineCommands : public WineCli, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(WineCommands, PutTheirSequenceOnTheWire) {
    const CommandCase& c = GetParam();
    const Outcome o = RunTool(c.args, c.input);
    EXPECT_EQ(o.code, 0u) << o.err;
    EXPECT_EQ(Received(), hex_text::ToHex(c.wire));
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cli, WineCommands,
    ::testing::Values(
        // Arguments arrive as UTF-16, whatever the ANSI code page.
        CommandCase{
            "LcdKatakanaArgument", {"lcd", "Hi \uFF71\uFF72", "\u00A5"}, "", LcdWire("Hi \xB1\xB2", "\x5C"), ""},
        CommandCase{"LcdFromStandardInput", {"lcd", "-"}, "first\r\nsecond\r\n", LcdWire("first", "second"), ""},
        CommandCase{"OutputsPo4Po6", {"outputs", "PO4", "po6"}, "", {CMD_WRITE_PORT, 0xA0}, ""},
        CommandCase{"Temp", {"temp"}, "", {CMD_READ_ADC, 0x00}, "25.0\n"},
        CommandCase{"TempRaw", {"--port", "COM1", "temp", "--raw"}, "", {CMD_READ_ADC, 0x00}, "32768\n"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct FaultCase {
    const char* name;
    std::vector<std::string> args;
    std::string fault;
    DWORD code;
    std::string errHas;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class WineFaults : public WineCli, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(WineFaults, EndWithTheirExitStatus) {
    const FaultCase& c = GetParam();
    Ask("fault " + c.fault);
    const Outcome o = RunTool(c.args);
    EXPECT_EQ(o.code, c.code) << o.err;
    EXPECT_TRUE(Has(o.err, c.errHas)) << o.err;
}

INSTANTIATE_TEST_SUITE_P(Cli, WineFaults,
                         ::testing::Values(FaultCase{"Silence", {"temp"}, "silence@0", 3, "no reply"},
                                           FaultCase{"Reject", {"outputs", "none"}, "reject@1", 4, "rejected"},
                                           FaultCase{"RepeatTwice", {"lcd", "x"}, "repeat@0x2", 3, "no reply"},
                                           FaultCase{"Garbage", {"lcd", "x"}, "garbage@3=55", 3, "unexpected reply"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(WineCli, WatchEndsWhenTheLineIsGone) {
    Ask("fault hangup@0");
    const Outcome o = RunTool({"watch", "--csv", "--count", "5", "--interval", "0.1"});
    EXPECT_EQ(o.code, 5u) << o.err;
    EXPECT_TRUE(Has(o.err, "I/O error")) << o.err;
    // The failed call's own cause (Wine's for a hung-up pty), though a row
    // was written between the reading and the message.
    EXPECT_TRUE(Has(o.err, "(error 21)")) << o.err;
    std::istringstream in(o.out);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    // Every reading failed, and the watch stopped well before its count.
    ASSERT_GE(lines.size(), 2u) << o.out;
    ASSERT_LT(lines.size(), 6u) << o.out;
    EXPECT_EQ(lines[0], "time,celsius,sample");
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].substr(lines[i].size() - 2), ",,") << o.out;
}

TEST_F(WineCli, WatchCsvParsesBack) {
    const Outcome o = RunTool({"watch", "--csv", "--count", "3", "--interval", "0.1"});
    EXPECT_EQ(o.code, 0u) << o.err;
    std::istringstream in(o.out);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "time,celsius,sample");
    int rows = 0;
    while (std::getline(in, line)) {
        ++rows;
        // 2026-01-31T08:00:00.000+01:00,25.0,32768
        ASSERT_EQ(line.size(), 29u + 11u) << line;
        EXPECT_EQ(line[10], 'T') << line;
        EXPECT_TRUE(line[23] == '+' || line[23] == '-') << line;
        EXPECT_EQ(line.substr(29), ",25.0,32768") << line;
    }
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(Received(), "D300D300D300");
}

TEST_F(WineCli, SpeedReachesTheLine) {
    const Outcome o = RunTool({"--speed", "57600", "outputs", "none"});
    EXPECT_EQ(o.code, 0u) << o.err;
    EXPECT_TRUE(Has(Ask("settings"), "baud=57600"));
}

TEST_F(WineCli, PortsAndOpenFailures) {
    const Outcome gone = RunTool({"--port", "COM9", "temp"});
    EXPECT_EQ(gone.code, 2u) << gone.err;
    EXPECT_TRUE(Has(gone.err, "cannot open \"COM9\"")) << gone.err;

    const Outcome ports = RunTool({"ports", "COM1", "COM9"});
    EXPECT_EQ(ports.code, 0u) << ports.err;
    EXPECT_TRUE(Has(ports.out, "\n    free: can be opened\nCOM9")) << ports.out;
    // Windows finds no COM9; Wine has the port, but it fails its first ioctl.
    EXPECT_TRUE(Has(ports.out, "\n    missing") || Has(ports.out, "\n    cannot be opened")) << ports.out;
    EXPECT_EQ(Received(), "");
}

// The list goes by the system's lists and opens no port; a named one is
// opened. The peer counts every open of the board's pty.
TEST_F(WineCli, ListingOpensNoPort) {
    const Outcome list = RunTool({"ports"});
    EXPECT_EQ(list.code, 0u) << list.err;
    const std::size_t com1 = list.out.find("COM1"), com2 = list.out.find("\nCOM2");
    ASSERT_LT(com1, com2) << list.out;
    EXPECT_TRUE(Has(list.out.substr(com1, com2 - com1), "\n    free as far as the system tells (not opened to list it)"))
        << list.out;
    EXPECT_EQ(Ask("opens"), "0") << "the listing opened COM1";

    const Outcome named = RunTool({"ports", "COM1"});
    EXPECT_TRUE(Has(named.out, "\n    free: can be opened\n")) << named.out;
    EXPECT_NE(Ask("opens"), "0") << "a named port has its trial open";
    EXPECT_EQ(Received(), "");
}

TEST_F(WineCli, UsageErrorsAndHelp) {
    const Outcome bad = RunTool({"outputs", "PO8"});
    EXPECT_EQ(bad.code, 1u);
    EXPECT_TRUE(Has(bad.err, "unknown pin \"PO8\"")) << bad.err;
    const Outcome help = RunTool({"watch", "--help"});
    EXPECT_EQ(help.code, 0u);
    EXPECT_TRUE(Has(help.out, "Usage: pelidromectl")) << help.out;
    EXPECT_TRUE(Has(help.out, "5  I/O error")) << help.out;
    EXPECT_EQ(Received(), "");
}

}  // namespace
