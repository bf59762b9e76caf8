// pelidromectl.exe run as its own process under Wine against the virtual
// board: COM1 reaches a fresh board pty for every test, COM9 a device that
// is gone (tools/test-wine.sh).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/board_link.h"
#include "tests/support/lcd_wire.h"
#include "tests/win32/board_peer.h"
#include "tests/win32/profile_folder.h"
#include "tests/support/hex_text.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using board_peer::Ask;

// Starts pelidromectl.exe as a child process and compares its exit code, its text and the bytes
// that reached the board with what is expected. Each test begins by asking the peer for a board,
// and faults are requested after that and before the tool starts. RunTool quotes the arguments,
// builds the environment, feeds standard input and gathers the results in an Outcome, after which
// the peer is asked what it saw. The second half runs the same way but picks the expected text by
// the display language, and also sends the output to files and console screens.
std::string Received() { return Ask("received"); }

std::wstring Wide(const std::string& utf8) {
    // The first call gives the length in UTF-16 units, the second fills the string. The size is
    // passed explicitly, so no terminator is counted; empty text gives 0 and an empty string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// One argument quoted the way CommandLineToArgvW takes it apart.
std::wstring Quoted(const std::wstring& arg) {
    // Quotes go round every argument, so an empty one survives as "" and blanks do not split one.
    std::wstring out = L"\"";
    // Length of the current run of backslashes, held back until the next character tells how to
    // write it.
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only in front of a quote. There a run is doubled and one more
        // escapes the quote, so one backslash and a quote become three and a quote; before any
        // other character the run is written as it is.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// The tool's Linux path as Wine's Z: drive shows it.
std::wstring ToolPath() {
    // For example, /a/b.exe becomes Z:\a\b.exe.
    std::wstring path = L"Z:" + Wide(PELIDROMECTL_EXE);
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

struct Outcome {
    // Stays at this value when the tool could not be started, which matches no code the tests
    // expect.
    DWORD code = 0xFFFFFFFF;
    // Both stay empty when Start::out sends the text to a handle of the caller's.
    std::string out, err;
};

// Reads until the last write end of the pipe is closed, when ReadFile fails. The caller must
// therefore have closed its own copy of that end first, or this would wait forever.
std::string Drain(HANDLE pipe) {
    std::string text;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
    return text;
}

// The console's and the pipe's line ends aside.
std::string WithoutCr(std::string text) {
    // Drops every CR, not just those before an LF, so a test that looks at line ends must not go
    // through here.
    std::string out;
    for (const char c : text)
        if (c != '\r') out += c;
    return out;
}

// How the tool is started besides its arguments and input.
struct Start {
    // Variables set (or replaced) in its environment.
    std::vector<std::pair<std::wstring, std::wstring>> environment;
    // Its standard output and error go here instead of pipes (a file, a
    // console screen buffer); the caller reads them back.
    HANDLE out = nullptr;
    // Its text as it comes, line ends included.
    bool raw = false;
};

// The test's own environment with start.environment put in, as a block.
std::wstring EnvironmentBlock(const Start& start) {
    std::vector<std::wstring> entries;
    wchar_t* own = GetEnvironmentStringsW();
    // The block is a row of zero-terminated strings closed by an empty one; the + 1 steps over
    // each terminator.
    for (const wchar_t* e = own; *e != L'\0'; e += wcslen(e) + 1) entries.emplace_back(e);
    FreeEnvironmentStringsW(own);
    for (const auto& [name, value] : start.environment) {
        // The = must stand right after the name, so APPDATA does not match an entry for APPDATA2,
        // and case is ignored as Windows does for variable names. Removing the old entry keeps the
        // name from appearing twice.
        std::erase_if(entries, [&](const std::wstring& e) {
            return e.size() > name.size() && e[name.size()] == L'=' &&
                   CompareStringOrdinal(e.data(), static_cast<int>(name.size()), name.data(),
                                        static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
        });
        entries.push_back(name + L"=" + value);
    }
    std::wstring block;
    // Adds the terminator as a character; a literal L"\0" would count as an empty string and add
    // nothing.
    for (const std::wstring& e : entries) block += e + L'\0';
    return block + L'\0';
}

// Runs the tool to its end and returns its code and text. Without start.out, output and error come
// back through two pipes; with it, both go to that one handle, which remains the caller's to
// close. A failure to start is reported here and leaves the default code in the Outcome.
Outcome RunTool(const std::vector<std::string>& args, const std::string& input = "", const Start& start = {}) {
    Outcome o;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // With start.out given, both write ends begin as that handle and the two output pipes are not
    // created.
    HANDLE inRead, inWrite, outRead = nullptr, outWrite = start.out, errRead = nullptr, errWrite = start.out;
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0) ||
        (start.out == nullptr && (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0)))) {
        ADD_FAILURE() << "CreatePipe " << GetLastError();
        return o;
    }
    // The pipes were created with both ends inheritable. If the tool inherited the write end of
    // its own input, it would hold that pipe open and not see the end of input.
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    if (start.out == nullptr) {
        SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    } else {
        // The caller may have made the handle without inheritance, as CreateFileW with null
        // attributes does.
        SetHandleInformation(start.out, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }

    // No application name is passed to CreateProcessW, so it takes the program from the first item
    // here; the quotes keep a path with blanks in one piece.
    std::wstring commandLine = Quoted(ToolPath());
    for (const auto& a : args) commandLine += L" " + Quoted(Wide(a));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    si.hStdError = errWrite;
    PROCESS_INFORMATION pi{};
    std::wstring environment = EnvironmentBlock(start);
    // CreateProcessW may write into the command line, hence a buffer of our own. Inheritance must
    // be on for the standard handles to reach the tool, and the flag says that the environment
    // block is UTF-16.
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &si, &pi);
    // The tool has its own copies by now. Ours must go, or Drain would not see the end of the
    // pipes after the tool has ended.
    CloseHandle(inRead);
    if (start.out == nullptr) {
        CloseHandle(outWrite);
        CloseHandle(errWrite);
    }
    if (!started) {
        ADD_FAILURE() << "CreateProcessW " << GetLastError();
        CloseHandle(inWrite);
        if (start.out == nullptr) {
            CloseHandle(outRead);
            CloseHandle(errRead);
        }
        return o;
    }
    DWORD written = 0;
    WriteFile(inWrite, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    // Closing the write end is what ends the tool's standard input; with empty input it is at its
    // end at once.
    CloseHandle(inWrite);
    if (start.out == nullptr) {
        // The two pipes are emptied side by side. Read one after the other, a tool that filled the
        // error pipe would block while we still waited for the end of its output.
        std::thread errReader([&] { o.err = Drain(errRead); });
        o.out = Drain(outRead);
        errReader.join();
    }
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 99);
        ADD_FAILURE() << "pelidromectl did not end";
    }
    GetExitCodeProcess(pi.hProcess, &o.code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (start.out == nullptr) {
        CloseHandle(outRead);
        CloseHandle(errRead);
    }
    // Only text that came through the pipes is changed; a file or screen given as start.out keeps
    // what was written to it.
    if (!start.raw) {
        o.out = WithoutCr(o.out);
        o.err = WithoutCr(o.err);
    }
    return o;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class WineCli : public ::testing::Test {
protected:
    // Fixtures that override SetUp call this one first, so that received bytes, opens and faults
    // start afresh for each test.
    void SetUp() override { Ask("board"); }
};

// A command that succeeds: arguments and input go in, wire and out must come out exactly. The name
// becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    Bytes wire;
    std::string out;
};

// GoogleTest finds this by the argument's type and shows the name in place of the struct's raw
// bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class WineCommands : public WineCli, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(WineCommands, PutTheirSequenceOnTheWire) {
    const CommandCase& c = GetParam();
    const Outcome o = RunTool(c.args, c.input);
    EXPECT_EQ(o.code, 0u) << o.err;
    // Asked after the tool has ended, so the whole sequence has been sent. Compared as hex, a
    // mismatch can be read in the failure message.
    EXPECT_EQ(Received(), hex_text::ToHex(c.wire));
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, "");
}

// On the wire a halfwidth katakana takes one byte, U+FF71 as B1, and the yen sign goes out as 5C.
// The CR LF of standard input parts the two display lines and is not sent. The last two cases put
// the same bytes on the wire and differ only in how the reading is printed.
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

// A command that fails because of one fault. The fault text is passed to the peer as it stands,
// and errHas is just a part of the expected message.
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
    // The fault has to be in place before the tool sends its first byte, where some of them
    // strike.
    Ask("fault " + c.fault);
    const Outcome o = RunTool(c.args);
    EXPECT_EQ(o.code, c.code) << o.err;
    EXPECT_TRUE(Has(o.err, c.errHas)) << o.err;
}

// A reply that is missing or unknown ends with 3, one that refuses the command with 4.
INSTANTIATE_TEST_SUITE_P(Cli, WineFaults,
                         ::testing::Values(FaultCase{"Silence", {"temp"}, "silence@0", 3, "no reply"},
                                           FaultCase{"Reject", {"outputs", "none"}, "reject@1", 4, "rejected"},
                                           FaultCase{"RepeatTwice", {"lcd", "x"}, "repeat@0x2", 3, "no reply"},
                                           FaultCase{"Garbage", {"lcd", "x"}, "garbage@3=55", 3, "unexpected reply"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(WineCli, WatchEndsWhenTheLineIsGone) {
    // The line goes at the very first byte, so no reading can succeed.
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
    // A full run would give the header and five rows, 6 lines; fewer show that watch gave up
    // early.
    ASSERT_LT(lines.size(), 6u) << o.out;
    EXPECT_EQ(lines[0], "time,celsius,sample");
    // A failed row is the time followed by two empty fields, hence the two commas at its end.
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
        // Ten characters of date put the T at index 10. Twelve for the time with its milliseconds
        // follow, so the offset's sign is at 23, and its six characters end the time at 29.
        EXPECT_EQ(line[10], 'T') << line;
        EXPECT_TRUE(line[23] == '+' || line[23] == '-') << line;
        EXPECT_EQ(line.substr(29), ",25.0,32768") << line;
    }
    EXPECT_EQ(rows, 3);
    // Two bytes for each of the three readings, and nothing sent before, between or after them.
    EXPECT_EQ(Received(), "D300D300D300");
}

TEST_F(WineCli, SpeedReachesTheLine) {
    const Outcome o = RunTool({"--speed", "57600", "outputs", "none"});
    EXPECT_EQ(o.code, 0u) << o.err;
    // The peer is asked once the tool has ended; the speed can still be read from the line then.
    EXPECT_TRUE(Has(Ask("settings"), "baud=57600"));
}

TEST_F(WineCli, PortsAndOpenFailures) {
    const Outcome gone = RunTool({"--port", "COM9", "temp"});
    EXPECT_EQ(gone.code, 2u) << gone.err;
    EXPECT_TRUE(Has(gone.err, "cannot open \"COM9\"")) << gone.err;

    // A port that is missing or cannot be opened is a finding here and not a failure, so the code
    // is 0, where temp on the same port ended with 2.
    const Outcome ports = RunTool({"ports", "COM1", "COM9"});
    EXPECT_EQ(ports.code, 0u) << ports.err;
    // COM9 directly after the state ties that state to COM1.
    EXPECT_TRUE(Has(ports.out, "\n    free: can be opened\nCOM9")) << ports.out;
    // Windows finds no COM9; Wine has the port, but it fails its first ioctl.
    EXPECT_TRUE(Has(ports.out, "\n    missing") || Has(ports.out, "\n    cannot be opened")) << ports.out;
    // The trial open of COM1 put no byte on the line.
    EXPECT_EQ(Received(), "");
}

// The list goes by the system's lists and opens no port; a named one is
// opened. The peer counts every open of the board's pty.
TEST_F(WineCli, ListingOpensNoPort) {
    const Outcome list = RunTool({"ports"});
    EXPECT_EQ(list.code, 0u) << list.err;
    const std::size_t com1 = list.out.find("COM1"), com2 = list.out.find("\nCOM2");
    // A missing COM1 gives npos, which is less than nothing, so this fails. A missing COM2 passes,
    // and the part examined then runs to the end of the list.
    ASSERT_LT(com1, com2) << list.out;
    EXPECT_TRUE(Has(list.out.substr(com1, com2 - com1), "\n    free as far as the system tells (not opened to list it)"))
        << list.out;
    // Must be asked before the named run below, which raises the count.
    EXPECT_EQ(Ask("opens"), "0") << "the listing opened COM1";

    const Outcome named = RunTool({"ports", "COM1"});
    EXPECT_TRUE(Has(named.out, "\n    free: can be opened\n")) << named.out;
    // Any count but zero will do, since one trial may open the port more than once.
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
    // Neither the wrong pin nor the help text led to a byte on the line.
    EXPECT_EQ(Received(), "");
}

}  // namespace

// ---- In the user's language (the cases run in C and in ja_JP.UTF-8, which
// under Wine gives a Japanese display language and ANSI code page 932).

namespace in_locale {

using Environment = std::vector<std::pair<std::wstring, std::wstring>>;

// Compares the primary language alone, whatever the region. It asks for the display language,
// which is a setting apart from the ANSI code page.
bool JapaneseDisplay() { return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE; }

// The text for the display language the case runs in.
const std::string& ForDisplay(const std::string& english, const std::string& japanese) {
    // Returns a reference to one of its arguments. With string literals these are temporaries, so
    // the result must be used within the same full expression, as the tests here do.
    return JapaneseDisplay() ? japanese : english;
}

class WineInLocale : public WineCli {
protected:
    void SetUp() override {
        WineCli::SetUp();
        // An ungenerated or ignored locale would pass as English twice.
        const char* locale = std::getenv("PELIDROME_TEST_LOCALE");
        // A fatal failure in SetUp keeps the test body from running, and it returns before the
        // null pointer could reach the string_view below. Tests of this fixture may therefore read
        // the variable without a check.
        ASSERT_NE(locale, nullptr) << "registered to run in chosen locales";
        ASSERT_EQ(JapaneseDisplay(), std::string_view(locale).starts_with("ja")) << locale;
    }
};

// The system's words for an error in the display language, as the tool
// should quote them.
std::string SystemWords(DWORD error) {
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in text, hence the cast of a pointer
    // to the pointer. Language 0 leaves the choice to the system's own search order, and inserts
    // are ignored because no arguments are passed for them.
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = n != 0 ? std::wstring(text, n) : std::wstring();
    // The words have been copied by now. After a failure text is still null, which LocalFree
    // accepts.
    LocalFree(text);
    // System messages end in a full stop and a line break, in Japanese with U+3002. The tool puts
    // the error number after the words, so these endings are taken off before comparing.
    while (!wide.empty() && std::wstring_view(L"\r\n .\u3002").find(wide.back()) != std::wstring_view::npos)
        wide.pop_back();
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size, nullptr, nullptr);
    return out;
}

const std::string kHelpEnglish = "Usage: pelidromectl [--port PORT]";
const std::string kHelpJapanese = "\u4F7F\u3044\u65B9: pelidromectl [--port PORT]";
// The port stands at a different place in each language's sentence, so both are spelled out whole.
const std::string kCom9English = "cannot open \"COM9\" (COM9 -> \\Device\\Serial8)";
const std::string kCom9Japanese = "\"COM9\" (COM9 -> \\Device\\Serial8) \u3092\u958B\u3051\u307E\u305B\u3093";

// One command with its text in both languages. There is a single code for both, since the exit
// status must not depend on the language.
struct LanguageCase {
    const char* name;
    std::vector<std::string> args;
    DWORD code;
    bool onError;  // the text is on standard error
    std::string english, japanese;
};

void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

class WineInLocaleTexts : public WineInLocale, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(WineInLocaleTexts, AreInTheDisplayLanguage) {
    const LanguageCase& c = GetParam();
    const Outcome o = RunTool(c.args);
    EXPECT_EQ(o.code, c.code) << o.err;
    // Both streams are printed on failure, so text that went to the wrong one can be seen.
    EXPECT_TRUE(Has(c.onError ? o.err : o.out, ForDisplay(c.english, c.japanese))) << o.out << o.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, WineInLocaleTexts,
    ::testing::Values(
        LanguageCase{"Help", {"--help"}, 0, false, kHelpEnglish, kHelpJapanese},
        LanguageCase{"CommandHelp", {"help", "ports"}, 0, false, "Usage: pelidromectl ports [PORT]...",
                     "\u4F7F\u3044\u65B9: pelidromectl ports [PORT]..."},
        LanguageCase{"UsageError", {"outputs", "PO8"}, 1, true, "unknown pin \"PO8\"",
                     "\u4E0D\u660E\u306A\u30D4\u30F3 \"PO8\""},
        LanguageCase{"OpenFailure", {"--port", "COM9", "temp"}, 2, true, kCom9English, kCom9Japanese}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Columns a console gives the text: East Asian wide characters take two.
std::size_t Columns(const std::string& utf8) {
    // Counted in UTF-16 units: a surrogate pair lies outside the ranges below and so comes to two
    // columns, one for each half.
    const std::wstring wide = Wide(utf8);
    std::size_t columns = 0;
    for (const wchar_t c : wide) {
        // The fullwidth range stops at U+FF60, so halfwidth katakana take one column: U+FF71
        // counts 1, U+30A2 counts 2.
        const bool twice = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6);
        columns += twice ? 2 : 1;
    }
    return columns;
}

// Every help text fits an 80-column console and tells what holds here: no
// signals and shells of POSIX, no virtual board registrations.
TEST_F(WineInLocale, HelpFitsAConsoleAndSpeaksOfWindows) {
    // The empty topic stands for the general help, which is asked for with --help instead of a
    // command's name.
    for (const char* topic : {"", "lcd", "outputs", "temp", "watch", "ports"}) {
        const Outcome o = RunTool(std::string_view(topic).empty() ? std::vector<std::string>{"--help"}
                                                                  : std::vector<std::string>{"help", topic});
        EXPECT_EQ(o.code, 0u) << topic;
        std::istringstream in(o.out);
        for (std::string line; std::getline(in, line);) EXPECT_LE(Columns(line), 80u) << topic << ": " << line;
        // The number 130 is what a POSIX shell reports for a program ended by SIGINT, 128 + 2.
        for (const char* posix : {"SIGTERM", "SIGHUP", "XDG_RUNTIME_DIR", "/dev/tty", "130"})
            EXPECT_FALSE(Has(o.out, posix)) << topic << " speaks of " << posix;
        EXPECT_TRUE(Has(o.out, "Ctrl-C")) << topic;
        // This is 0xC000013A read as a signed 32-bit number.
        EXPECT_TRUE(Has(o.out, "-1073741510")) << topic << ": the status Ctrl-C ends with";
    }
}

// Wine has COM8 as /dev/null, whose open fails with "invalid handle": the
// system's words come in UTF-16 and reach the user whole, in Japanese too.
TEST_F(WineInLocale, TheSystemsWordsForAnErrorReachTheUserWhole) {
    const std::string words = SystemWords(ERROR_INVALID_HANDLE);
    ASSERT_FALSE(words.empty());
    if (JapaneseDisplay()) {
        // Bytes with the top bit set are what UTF-8 uses outside ASCII. Without this check English
        // words would match themselves below and the Japanese run would prove nothing.
        ASSERT_TRUE(std::any_of(words.begin(), words.end(), [](char ch) { return (ch & 0x80) != 0; }))
            << "Wine has no Japanese words for this error: " << words;
    }
    const Outcome o = RunTool({"--port", "COM8", "temp"});
    EXPECT_EQ(o.code, 2u);
    // The colon before and the number after pin both ends, so words cut short at either side do
    // not match.
    EXPECT_TRUE(Has(o.err, ": " + words + " (error 6)")) << o.err;
}

std::string FileText(const std::filesystem::path& file) {
    // Binary mode keeps each CR for the tests that look for one. A file that cannot be opened
    // gives empty text.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A user name that the ANSI code page cannot hold (1252) or holds only as
// CP932 bytes: map, list and unmap all find the one file, and no folder of
// another spelling appears.
TEST_F(WineInLocale, PortsMapAndUnmapInAJapaneseProfile) {
    if (std::string_view(std::getenv("PELIDROME_TEST_LOCALE")) == "C")
        GTEST_SKIP() << "Wine in the C locale names Linux files in ASCII: no folder can be called \u5C71\u7530";
    JapaneseProfileFolder profile;
    // The tool's map file follows APPDATA, so all three runs must get this same start; without it
    // they would work on the real profile.
    const Start start{{{L"APPDATA", profile.Roaming().wstring()}}};
    const std::string url = "rfc2217://127.0.0.1:9";

    const Outcome mapped = RunTool({"ports", "map", "COM3", url}, "", start);
    EXPECT_EQ(mapped.code, 0u) << mapped.err;
    EXPECT_TRUE(Has(mapped.out, "\\\u5C71\u7530\\AppData\\Roaming\\Pelidrome\\ports.txt")) << mapped.out;
    // The file is read directly as well, so a wrong path in the tool's message cannot hide where
    // the entry went.
    EXPECT_TRUE(Has(FileText(profile.MapFile()), "COM3 " + url)) << "in " << profile.MapFile();

    const Outcome listed = RunTool({"ports", "COM3"}, "", start);
    EXPECT_TRUE(Has(listed.out, "COM3  " + url + "  [")) << listed.out;

    const Outcome unmapped = RunTool({"ports", "unmap", "COM3"}, "", start);
    EXPECT_EQ(unmapped.code, 0u) << unmapped.err;
    // Read afresh from the file, as the tool's exit code alone does not show that the entry is
    // gone.
    EXPECT_FALSE(Has(FileText(profile.MapFile()), "COM3")) << FileText(profile.MapFile());

    std::vector<std::wstring> entries;
    for (const auto& e : std::filesystem::directory_iterator(profile.Parent())) entries.push_back(e.path().filename());
    EXPECT_EQ(entries, std::vector<std::wstring>{L"\u5C71\u7530"}) << "a folder of another spelling was made";
}

// Redirected to a file: UTF-8 with LF line ends, the bytes Linux writes.
TEST_F(WineInLocale, AFileGetsUtf8WithTheLinesAsLinuxWritesThem) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps test processes that run at the same time from sharing a file.
    const std::filesystem::path file =
        std::filesystem::path(temp) / (L"pelidromectl-out-" + std::to_wstring(GetCurrentProcessId()));
    auto runInto = [&](const std::vector<std::string>& args, DWORD code) {
        // CREATE_ALWAYS empties the file, so each run's text stands alone in it.
        HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
        const Outcome o = RunTool(args, "", {{}, out, true});
        // RunTool leaves a handle it was given open. It is closed here before the file is read
        // back.
        CloseHandle(out);
        EXPECT_EQ(o.code, code);
        return FileText(file);
    };
    const std::string csv = runInto({"watch", "--csv", "--count", "2", "--interval", "0.1"}, 0);
    // A search from the end limited to index 0 can match only at the very start, so a byte order
    // mark before the header would fail this.
    EXPECT_EQ(csv.rfind("time,celsius,sample\n", 0), 0u) << csv;
    // The header and two rows.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3) << csv;
    EXPECT_EQ(csv.find('\r'), std::string::npos) << csv;

    const std::string help = runInto({"--help"}, 0);
    EXPECT_EQ(help.rfind(ForDisplay(kHelpEnglish, kHelpJapanese), 0), 0u) << help.substr(0, 60);
    EXPECT_EQ(help.find('\r'), std::string::npos);

    const std::string failed = runInto({"--port", "COM9", "temp"}, 2);  // standard error, the same file
    EXPECT_TRUE(Has(failed, ForDisplay(kCom9English, kCom9Japanese) + "")) << failed;
    EXPECT_EQ(failed.find('\r'), std::string::npos);
    std::filesystem::remove(file);
}

// What a console shows, read back as the characters on its screen.
std::string ScreenText(HANDLE screen) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen, &info);
    std::wstring text;
    // Stops at the cursor's row, since the rows below it have not been written to.
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
        std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, line.data(), static_cast<DWORD>(info.dwSize.X), COORD{0, row}, &read);
        // Cut to what was really read; the blanks taken off next are the screen's own filling
        // after the text.
        line.resize(read);
        while (!line.empty() && line.back() == L' ') line.pop_back();
        // Each screen row becomes a line, so a text that the console wrapped has a line break in
        // its middle here. Whatever a test searches for must fit in one row.
        text += line + L"\n";
    }
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

// The parameter is the console's output code page, set before the tool starts.
class WineInLocaleConsole : public WineInLocale, public ::testing::WithParamInterface<UINT> {
protected:
    void SetUp() override {
        WineInLocale::SetUp();
        // A console of its own, whatever the test was started from.
        FreeConsole();
        if (!AllocConsole()) GTEST_SKIP() << "no console: " << GetLastError();
        oldCodePage_ = GetConsoleOutputCP();
        ASSERT_TRUE(SetConsoleOutputCP(GetParam())) << "error " << GetLastError();
    }
    void TearDown() override {
        // Zero means that SetUp stopped before it read the code page, as when no console could be
        // had; there is nothing to put back then.
        if (oldCodePage_ != 0) SetConsoleOutputCP(oldCodePage_);
    }
    UINT oldCodePage_ = 0;
};

// The console of Japanese Windows (code page 932) and one switched to UTF-8
// (chcp 65001) both show the tool's text, standard output and error alike.
TEST_P(WineInLocaleConsole, ShowsTheTextWhateverItsCodePage) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // A screen buffer of the test's own starts out empty, so the text read back comes from the two
    // runs below.
    HANDLE screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                              &inherit, CONSOLE_TEXTMODE_BUFFER, nullptr);
    ASSERT_NE(screen, INVALID_HANDLE_VALUE) << GetLastError();
    // Standard output and error both go to this screen. The second run writes on below the first,
    // so the help stands at the top and the error after it.
    EXPECT_EQ(RunTool({"--help"}, "", {{}, screen}).code, 0u);
    EXPECT_EQ(RunTool({"--port", "COM9", "temp"}, "", {{}, screen}).code, 2u);
    const std::string shown = ScreenText(screen);
    CloseHandle(screen);
    EXPECT_EQ(shown.rfind(ForDisplay(kHelpEnglish, kHelpJapanese), 0), 0u) << shown.substr(0, 200);
    EXPECT_TRUE(Has(shown, ForDisplay(kCom9English, kCom9Japanese))) << shown;
}

// Gives names such as CodePage932, so a failure tells which console it was.
INSTANTIATE_TEST_SUITE_P(Cli, WineInLocaleConsole, ::testing::Values(932u, 65001u),
                         [](const auto& caseInfo) { return "CodePage" + std::to_string(caseInfo.param); });

}  // namespace in_locale
