// Every message box says why below its designed text, in the messages
// language of the locale, and the diagnostic output gets one line for it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include <wx/button.h>
#include <wx/choice.h>

#include "app/port_list.h"
#include "board/board_port.h"
#include "res/translation.h"
#include "res/resource_ids.h"
#include "tests/app/app_rig.h"
#include "tests/support/gui_test_support.h"
#include "tests/support/captured_stderr.h"
#include "tests/support/test_locale.h"
#include "tests/support/uart_guard.h"

using namespace std::chrono_literals;

namespace {

// The designed text is expected in Japanese whatever the locale; just the reason below it follows
// the messages language.
const wxString kOpenFailed = wxString::FromUTF8("シリアルポートのオープンに失敗しました。");
const wxString kCommError = wxString::FromUTF8("通信エラーが発生しました。");

// XDG_RUNTIME_DIR must be set: a std::string cannot be built from the null pointer getenv returns
// otherwise.
std::string PortDir() { return std::string(std::getenv("XDG_RUNTIME_DIR")) + "/pelidrome"; }

// One way for Connect to fail, with the texts expected for it. The test calls arrange on a fresh
// rig before the dialog runs, and uses the returned name as the one port that discovery reports.
struct Cause {
    const char* name;
    // Sets the failure up; returns the port name to choose.
    std::function<std::string(AppRig&)> arrange;
    bool opens;  // the port opens and the exchange fails
    std::string english, japanese;
    std::string lineHas;  // in the diagnostic line (C locale)
    bool portsFollow = false;  // the ports that do exist, after the cause
};

// Held by this very process: its command name, as the kernel keeps it.
std::string OwnCommand() {
    // The kernel ends the name with a newline, which would break the match with the box text.
    const std::string comm = ReadFile("/proc/self/comm");
    return comm.substr(0, comm.find('\n'));
}

// COM1 opens, and the board behind it answers in `mode`.
std::function<std::string(AppRig&)> BoardIn(sim::Mode mode) {
    // The mode is captured by value because the lambda runs after BoardIn has returned.
    return [mode](AppRig& rig) {
        rig.board->SetMode(mode);
        return std::string("COM1");
    };
}

std::vector<Cause> Causes() {
    const std::string pid = std::to_string(getpid());
    const std::string own = OwnCommand();
    std::vector<Cause> causes = {
        {"busy",
         [](AppRig& rig) {
             static BoardPort held;
             held.Open(rig.board->SlavePath(), 38400);
             return std::string("COM1");
         },
         false, "COM1 is in use by " + own + " (pid " + pid + "). Close that program or choose another port.",
         "COM1 は " + own + "（pid " + pid + "）が使用中です。そのプログラムを終了するか、別のポートを選んでください。",
         "Device or resource busy; held by " + own + " (pid " + pid + ")"},
        {"adapter unplugged",
         [](AppRig&) {
             EXPECT_EQ(symlink("/dev/serial/by-id/usb-FTDI_gone-if00-port0", (PortDir() + "/COM5").c_str()), 0);
             return std::string("COM5");
         },
         false, "The adapter COM5 points at is not plugged in. Plug it in, or point COM5 elsewhere.",
         "COM5 が指すアダプターが接続されていません。アダプターを接続するか、COM5 を別のデバイスに向けてください。",
         "No such file or directory", true},
        {"not a serial port",
         [](AppRig&) { return std::string("/dev/null"); },
         false, "/dev/null is not a serial port. Choose a port from the list.",
         "/dev/null はシリアルポートではありません。一覧からポートを選んでください。", "fix: /dev/null is not a serial port"},
        {"no reply", BoardIn(sim::Mode::Silent), true,
         "The board did not answer within 2 seconds. Check that it is switched on, that the cable is plugged in, "
         "and that it is set to 38400 bps.",
         "ボードが 2 秒以内に応答しませんでした。ボードの電源が入っているか、ケーブルがつながっているか、通信速度が "
         "38400 bps になっているかを確認してください。",
         "Pelidrome: COM1: no reply from the board within 2 s at 38400 bps"},
        {"refusal", BoardIn(sim::Mode::RejectAll), true,
         "The board refused a command. Check that it is set to 38400 bps; if it keeps refusing, switch it off and on "
         "again.",
         "ボードがコマンドを拒否しました。ボードの通信速度が 38400 bps "
         "になっているか確認してください。拒否が続く場合は、ボードの電源を入れ直してください。",
         "Pelidrome: COM1: the board rejected a byte at 38400 bps"},
        {"gone line",
         [](AppRig& rig) {
             sim::Fault hangUp{};
             hangUp.kind = sim::Fault::Kind::HangUp;
             rig.board->AddFault(hangUp);
             return std::string("COM1");
         },
         true,
         "The line to the board is gone: the adapter was unplugged or the board hung up. Plug it in again, then "
         "connect again.",
         "ボードとの回線が切断されました。アダプターが抜かれたか、ボードが回線を切りました。アダプターを差し直してから、もう"
         "一度接続してください。",
         "Pelidrome: COM1: the line is gone"},
    };
    // Entries that claim the name but lead nowhere: never /dev/ttyS<n-1>.
    causes.push_back({"stale registration",
                      [](AppRig&) {
                          const std::string entry = PortDir() + "/COM4";
                          EXPECT_EQ(symlink("/dev/pts/9999", entry.c_str()), 0);
                          close(open((entry + ".lock").c_str(), O_CREAT | O_WRONLY, 0600));
                          return std::string("COM4");
                      },
                      false, "The virtual board that registered COM4 is no longer running. Start pelidrome-board again.",
                      "COM4 を登録した仮想ボードはもう動いていません。pelidrome-board をもう一度起動してください。",
                      "cannot open \"COM4\": the virtual board that registered COM4 is no longer running"});
    causes.push_back({"board unplugged",
                      [](AppRig& rig) {
                          rig.board->HangUp();
                          return std::string("COM1");
                      },
                      false, "The virtual board on COM1 is unplugged. Press Plug in in its window.",
                      "COM1 の仮想ボードはケーブルが抜かれています。ボードのウィンドウで「ケーブルを接続」を押してください。",
                      "cannot open \"COM1\": the virtual board on COM1 is unplugged"});
    return causes;
}

// Runs in each of the users' locales (tests/app/CMakeLists.txt): the
// messages language is the locale's.
class BoxReason : public testing::Test {
protected:
    void SetUp() override { InitTranslations(PELIDROME_TEST_LOCALEDIR); }
    // The discovery function set in the test would otherwise carry over to the next test in this
    // process.
    void TearDown() override { SetPortDiscovery({}); }
    // A backward search from position 0 can match only at the start, so "ja_JP.UTF-8" counts and a
    // name with "ja_" further on does not.
    static bool Japanese() { return RequestedTestLocale().rfind("ja_", 0) == 0; }
};

}  // namespace

TEST_F(BoxReason, EachCauseIsSaidBelowTheDesignedText) {
    for (const Cause& cause : Causes()) {
        SCOPED_TRACE(cause.name);
        DialogCatcher catcher;
        AppRig rig;
        const std::string port = cause.arrange(rig);
        SetPortDiscovery([port] { return std::vector<DiscoveredPort>{{port, port, {}}}; });
        auto* list = rig.Get<wxChoice>(IDC_PORT);
        RefreshPortList(*list);
        // The dialog shows its member's port when it starts.
        rig.dialog->m_strPort = wxString::FromUTF8(port);
        std::string line;
        RunModal(*rig.dialog, [&] {
            ASSERT_EQ(ChosenPortName(*list), wxString::FromUTF8(port));
            line = StderrOf([&] { Click(rig.Get<wxButton>(IDC_CONNECT)); });
        });
        ASSERT_EQ(catcher.messages.size(), 1u) << line;
        EXPECT_EQ(catcher.messages[0].text, cause.opens ? kCommError : kOpenFailed);
        const std::string secondary = Unwrapped(catcher.messages[0].secondary);
        const std::string cause1 = Unwrapped(wxString::FromUTF8(Japanese() ? cause.japanese : cause.english));
        if (!cause.portsFollow) {
            EXPECT_EQ(secondary, cause1);
        } else {
            // The ports that exist follow; this machine's own among them, in
            // the brackets of the sentence's language.
            const std::string ports = Japanese() ? "使用できるポート: COM1（" + rig.board->SlavePath() + "）"
                                                 : " Ports here: COM1 (" + rig.board->SlavePath() + ")";
            EXPECT_EQ(secondary.substr(0, cause1.size() + ports.size()), cause1 + ports);
        }
        // One line for the one failure, whatever followed the open.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        if (!Japanese()) {
            EXPECT_NE(line.find(cause.lineHas), std::string::npos) << line;
        }
        EXPECT_TRUE(rig.Disconnected());
        unlink((PortDir() + "/COM4").c_str());
        unlink((PortDir() + "/COM4.lock").c_str());
        unlink((PortDir() + "/COM5").c_str());
    }
}

// The dialog's Connect with COM1 claimed by the port directory, on a machine
// whose /dev/ttyS0 is a UART: the guard linked into these tests refuses and
// records every open of /dev/ttyS*, so a fall-through shows without writing
// the greeting into the hardware. The unclaimed name shows the guard sees it.
TEST(ComOneClaimed, ConnectNeverReachesTheUart) {
    const struct {
        const char* name;
        std::function<void(AppRig&)> arrange;
        bool reachesUart;
    } cases[] = {
        {"board unplugged", [](AppRig& rig) { rig.board->HangUp(); }, false},
        {"board gone",
         [](AppRig& rig) {
             rig.board->Unregister();
             const std::string entry = PortDir() + "/COM1";
             EXPECT_EQ(symlink("/dev/pts/9999", entry.c_str()), 0);
             close(open((entry + ".lock").c_str(), O_CREAT | O_WRONLY, 0600));
         },
         false},
        {"never registered", [](AppRig& rig) { rig.board->Unregister(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogCatcher catcher;
        AppRig rig;
        c.arrange(rig);
        rig.dialog->m_strPort = "COM1";
        ForgetUartOpens();
        std::string line;
        RunModal(*rig.dialog, [&] { line = StderrOf([&] { Click(rig.Get<wxButton>(IDC_CONNECT)); }); });
        ASSERT_EQ(catcher.messages.size(), 1u) << line;
        EXPECT_EQ(catcher.messages[0].text, kOpenFailed);
        const std::vector<std::string> tried = UartOpensTried();
        EXPECT_EQ(std::count(tried.begin(), tried.end(), "/dev/ttyS0") > 0, c.reachesUart) << line;
        if (!c.reachesUart) {
            EXPECT_TRUE(tried.empty()) << tried.front();
        }
        EXPECT_TRUE(rig.Disconnected());
        unlink((PortDir() + "/COM1").c_str());
        unlink((PortDir() + "/COM1.lock").c_str());
    }
}
