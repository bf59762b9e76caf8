// The tool speaks the locale's language: Japanese for ja_*, English else.
#include <clocale>

#include "tests/cli/board_fixture.h"

namespace clitest {
namespace {

// An empty part counts as found in any text, because find then returns 0; give it a phrase that is
// really expected.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One run of the tool and the phrase it must print in either language. The phrases are fragments,
// searched for in the output rather than compared with the whole of it. A row's two phrases must
// differ so that neither occurs in the other's output, since the test also checks that the
// unwanted one is absent.
struct Said {
    std::vector<std::string> args;
    bool toStdout;  // else standard error
    std::string english, japanese;
};

// The first "cannot open" phrase stops at the colon and space, so the cause that follows is left
// out of the comparison.
const Said kSaid[] = {
    {{"--help"}, true,
     "Usage: pelidromectl [--port PORT] [--speed BPS] COMMAND [ARG]...\n       pelidromectl ports map COMn URL\n"
     "       pelidromectl ports unmap COMn\nDrives the Pelidrome",
     "使い方: pelidromectl [--port PORT] [--speed BPS] COMMAND [ARG]...\n       pelidromectl ports map COMn URL\n"
     "       pelidromectl ports unmap COMn\nPelidrome の I/O ボードを"},
    {{"help", "watch"}, true, "Reads the temperature every S seconds", "S 秒ごとに温度を読み取り"},
    {{"temp", "--help"}, true, "Reads the thermistor once and prints", "ダイアログと同じ形式（\"%4.1f\""},
    {{"help", "ports"}, true, "Port names:\nCOMn is", "ポート名:\nCOMn は"},
    {{"--speed", "1200", "temp"}, false, "bad speed \"1200\": the speeds are 4800",
     "通信速度 \"1200\" は正しくありません"},
    {{"--speed", "1200", "temp"}, false, "Try 'pelidromectl --help'.", "'pelidromectl --help' で使い方を表示できます。"},
    {{"--port", "/dev/null", "temp"}, false, "pelidromectl: cannot open \"/dev/null\": ",
     "pelidromectl: \"/dev/null\" を開けません: "},
    {{"--port", "/dev/null", "temp"}, false, "fix: /dev/null is not a serial port",
     "対処: /dev/null はシリアルポートではありません"},
    {{"ports", "/dev/null"}, true, "/dev/null\n    not a serial port", "/dev/null\n    シリアルポートではありません"},
};

class Language : public BoardFixture, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        // The set-up generates them (tools/install-deps.sh).
        if (GetParam() != "C") {
            // Sets the locale in the test process merely to learn whether it is installed. The
            // tool gets it separately, through LC_ALL; with a locale that is missing it would stay
            // in English, and the Japanese cases would look like lost translations.
            ASSERT_NE(std::setlocale(LC_ALL, GetParam().c_str()), nullptr) << GetParam();
        }
        // Back to C, so that the probe above does not change how the test process itself formats
        // and classifies text.
        std::setlocale(LC_ALL, "C");
    }
};

TEST_P(Language, HelpAndMessagesFollowTheLocale) {
    // True when the name starts with "ja_": rfind from position 0 can match nowhere else.
    // "ja_JP.UTF-8" passes, "C" and "en_US.UTF-8" do not.
    const bool japanese = GetParam().rfind("ja_", 0) == 0;
    for (const Said& s : kSaid) {
        const Outcome o = RunCliIn(GetParam(), s.args);
        const std::string& text = s.toStdout ? o.out : o.err;
        const std::string& wanted = japanese ? s.japanese : s.english;
        EXPECT_TRUE(Has(text, wanted)) << s.args[0] << " " << (s.args.size() > 1 ? s.args[1] : "") << ": wanted\n"
                                       << wanted << "\ngot\n"
                                       << text;
        // Catches output that carries both languages, which the check above would let through.
        EXPECT_FALSE(Has(text, japanese ? s.english : s.japanese)) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, Language, ::testing::Values("C", "en_US.UTF-8", "ja_JP.UTF-8"),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             // googletest accepts letters, digits and underscores in a test name,
                             // so "ja_JP.UTF-8" becomes "ja_JP_UTF_8".
                             std::string name = param.param;
                             for (char& c : name)
                                 if (c == '.' || c == '-') c = '_';
                             return name;
                         });

}  // namespace
}  // namespace clitest
