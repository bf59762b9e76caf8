// What a user of Japanese Windows reads: the box's causes in the display
// language with the system's own words, and a profile folder whose name the
// ANSI code page cannot hold. Run in C, en_US.UTF-8 and ja_JP.UTF-8 (under
// Wine a Japanese display language and ANSI code page 932).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "board/board_port.h"
#include "board/network_ports.h"
#include "board/port_diagnosis.h"
#include "board/port_discovery.h"
#include "res/translation.h"
#include "res/wide_text.h"
#include "tests/win32/profile_folder.h"

namespace {

bool JapaneseDisplay() { return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE; }

std::string_view TestLocale() {
    const char* locale = std::getenv("PELIDROME_TEST_LOCALE");
    return locale != nullptr ? locale : "";
}

class JapaneseWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // An ignored locale would pass as English every time.
        ASSERT_FALSE(TestLocale().empty()) << "registered to run in chosen locales";
        ASSERT_EQ(JapaneseDisplay(), TestLocale().starts_with("ja")) << TestLocale();
        InitTranslations();
    }
};

// The system's words for an error in the display language, without the
// sentence's end.
std::string SystemWords(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = n != 0 ? std::wstring(text, n) : std::wstring();
    LocalFree(text);
    while (!wide.empty() && std::wstring_view(L"\r\n .\u3002").find(wide.back()) != std::wstring_view::npos)
        wide.pop_back();
    return Utf8FromWide(wide);
}

bool HasNonAscii(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
}

// The cause under "シリアルポートのオープンに失敗しました。": COM5 is no port
// of this Wine prefix, COM8 is /dev/null (its set-up fails: invalid handle).
TEST_F(JapaneseWindows, TheOpenFailuresCauseIsInTheDisplayLanguage) {
    BoardPort missing("COM5", 38400);
    ASSERT_FALSE(missing.IsOpen());
    EXPECT_EQ(DiagnosePort("COM5", missing.Error()).advice,
              JapaneseDisplay() ? "COM5 \u306F\u5B58\u5728\u3057\u307E\u305B\u3093\u3002"
                                  "\u30A2\u30C0\u30D7\u30BF\u30FC\u3092\u63A5\u7D9A\u3057\u3001"
                                  "\u4E00\u89A7\u304B\u3089\u305D\u306E COM \u30DD\u30FC\u30C8\u3092"
                                  "\u9078\u3093\u3067\u304F\u3060\u3055\u3044\u3002"
                                : "COM5 does not exist. Plug the adapter in and choose its COM port from the list.");

    BoardPort noDevice("COM8", 38400);
    ASSERT_FALSE(noDevice.IsOpen());
    ASSERT_EQ(noDevice.Error(), ERROR_INVALID_HANDLE);
    const std::string words = SystemWords(ERROR_INVALID_HANDLE);
    if (JapaneseDisplay()) {
        ASSERT_TRUE(HasNonAscii(words)) << "Wine has no Japanese words for it: " << words;
    }
    EXPECT_EQ(DiagnosePort("COM8", noDevice.Error()).advice,
              "COM8: " + words + " (error 6)" + (JapaneseDisplay() ? "\u3002" : "."));
    EXPECT_EQ(SystemErrorReason(ERROR_INVALID_HANDLE), words + " (error 6)");
}

// The map in a folder named 山田: what the dialog's port list reads (a fixed
// entry's mapping, a further COMn's entry) and what a Connect opens.
TEST_F(JapaneseWindows, TheMapInAJapaneseProfileIsFoundWhereItWasWritten) {
    if (TestLocale() == "C") GTEST_SKIP() << "Wine in the C locale names Linux files in ASCII: no folder can be called \u5C71\u7530";
    JapaneseProfileFolder profile;
    // Never write a map anywhere else: the real profile would keep it.
    ASSERT_EQ(NetPortNamesFile(), Utf8FromWide(profile.MapFile().wstring()));
    std::string error;
    ASSERT_TRUE(MapNetPort("COM3", "rfc2217://127.0.0.1:9", &error)) << error;
    ASSERT_TRUE(MapNetPort("COM12", "socket://127.0.0.1:9", &error)) << error;
    EXPECT_TRUE(std::filesystem::exists(profile.MapFile()));

    const std::vector<NetPortMapping> read = ReadNetPortNames();
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].name + " " + read[0].url, "COM3 rfc2217://127.0.0.1:9");
    EXPECT_EQ(NetPortTarget("COM3"), "rfc2217://127.0.0.1:9");
    const std::vector<DiscoveredPort> found = DiscoverPorts();
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const DiscoveredPort& p) {
        return p.name == "COM12" && p.label == "COM12 (socket://127.0.0.1:9)";
    }));

    ASSERT_TRUE(UnmapNetPort("COM3", &error)) << error;
    EXPECT_EQ(NetPortTarget("COM3"), "COM3");
    EXPECT_TRUE(UnmapNetPort("COM12", &error)) << error;
}

}  // namespace
