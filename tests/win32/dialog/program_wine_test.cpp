// The real Pelidrome.exe under Wine in its own main loop against the virtual
// board: what the user sees on screen, and how long a click or key takes to
// show its effect, while the board stays silent, falls silent after
// Connect, goes away and comes back, or answers slowly.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/main_dialog.h"
#include "res/resource_ids.h"
#include "tests/support/hex_text.h"
#include "tests/support/wx_pump.h"
#include "tests/win32/board_peer.h"
#include "tests/win32/dialog/win32_screen.h"
#include "tests/win32/dialog/wine_dialog_rig.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using board_peer::Ask;
namespace screen = win32_screen;

namespace {

// One awaited reply may block the window; anything on top of it is slack
// for a loaded machine.
constexpr auto kReplyTimeout = 2000ms;
constexpr auto kSlack = 1500ms;
constexpr auto kWithinOneExchange = kReplyTimeout + kSlack;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void Report(const std::string& what, Clock::duration d) {
    std::printf("measured: %s %.2f s\n", what.c_str(), Seconds(d));
    testing::Test::RecordProperty(what, std::to_string(Seconds(d)));
}

// Waits with this thread's queue answered: the program's window system
// sends messages to every top-level window (this process's too) as its
// windows come and go, and waits for the answers.
std::optional<Clock::duration> TimeUntil(const std::function<bool()>& done, Clock::duration timeout,
                                         Clock::time_point from = Clock::now()) {
    while (!done()) {
        if (Clock::now() - from > timeout) return std::nullopt;
        PumpFor(10ms);
    }
    return Clock::now() - from;
}

std::vector<std::uint8_t> Received() {
    std::vector<std::uint8_t> bytes;
    hex_text::FromHex(Ask("received"), &bytes);
    return bytes;
}

// The index of the first `byte` at or after `from` in what the board got.
bool ReceivedFrom(std::size_t from, std::uint8_t byte) {
    const auto bytes = Received();
    for (std::size_t i = from; i < bytes.size(); ++i)
        if (bytes[i] == byte) return true;
    return false;
}

// Where the program's controls are, inside its client area: the same
// dialog, built here unshown.
struct Layout {
    ScreenRect connect, apply, exit, lcd, temperature;

    static Layout Measure() {
        CMainDialog probe;
        const auto rect = [&](int id, int inset) {
            const wxRect r = probe.GetWindowChild(id)->GetRect().Deflate(inset);
            return ScreenRect{r.x, r.y, r.width, r.height};
        };
        return {rect(IDC_CONNECT, 0), rect(IDC_APPLY, 0), rect(IDCANCEL, 0), rect(IDC_LCD_TEXT, 3),
                rect(IDC_TEMPERATURE, 3)};
    }
};

// Pelidrome.exe, its diagnostic output in a file.
class RealProgram {
public:
    RealProgram() {
        std::string exe = "Z:" PELIDROME_EXE;
        for (char& c : exe) c = c == '/' ? '\\' : c;
        wchar_t dir[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        GetTempFileNameW(dir, L"pel", 0, log_);
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        const HANDLE log = CreateFileW(log_, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                       CREATE_ALWAYS, 0, nullptr);
        STARTUPINFOA start{};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        start.hStdOutput = log;
        start.hStdError = log;
        std::string command = "\"" + exe + "\"";
        if (!CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                            &process_))
            process_ = {};
        CloseHandle(log);
    }
    ~RealProgram() {
        if (process_.hProcess && !Ended()) {
            TerminateProcess(process_.hProcess, 1);
            WaitForSingleObject(process_.hProcess, 5000);
        }
        if (process_.hProcess) CloseHandle(process_.hProcess);
        if (process_.hThread) CloseHandle(process_.hThread);
        DeleteFileW(log_);
    }
    RealProgram(const RealProgram&) = delete;
    RealProgram& operator=(const RealProgram&) = delete;

    DWORD Pid() const { return process_.dwProcessId; }
    bool Ended() const { return process_.hProcess && WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; }
    DWORD ExitCode() const {
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION process_{};
    wchar_t log_[MAX_PATH] = {};
};

class WineProgram : public testing::Test {
protected:
    void SetUp() override {
        Ask("board");
        layout_ = Layout::Measure();
    }

    void StartProgram() {
        program_.emplace();
        ASSERT_NE(program_->Pid(), 0u) << "Pelidrome.exe did not start";
        ASSERT_TRUE(TimeUntil(
            [&] {
                const auto windows = screen::VisibleWindowsOf(program_->Pid());
                if (windows.empty()) return false;
                main_ = windows.front();
                return true;
            },
            30s))
            << "no window";
        window_ = screen::ClientArea(main_);
        ASSERT_TRUE(TimeUntil([&] { return screen::Grab(At(layout_.exit)).DarkPixels() > 10; }, 10s))
            << "the window was not drawn";
        std::this_thread::sleep_for(300ms);
        background_ = screen::Grab({window_.x + 2, window_.y + 2, 1, 1}).pixels.at(0);
    }

    void StartConnected() {
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        ClickOn(layout_.connect);
        ASSERT_TRUE(TimeUntil([&] { return TemperatureShown(); }, 10s)) << "no temperature on screen";
    }

    void ExitAndExpectTheEnd() { ExpectTheEnd([&] { ClickOn(layout_.exit); }, "Exit", 15s); }

    // The window goes within `limit` of `ask`, and the program ends well.
    // The limit is the window's: Wine without a window manager takes some
    // 2 s more to end the process (an answering board's Exit as well), and
    // as long to take away a window that had a message box, which looks
    // like its wait for a window manager to confirm an unmap.
    void ExpectTheEnd(const std::function<void()>& ask, const std::string& what, Clock::duration limit) {
        const Clock::time_point asked = Clock::now();
        ask();
        const auto closed = TimeUntil([&] { return !screen::Visible(main_); }, 10s, asked);
        ASSERT_TRUE(closed) << what << " did not close the window";
        Report("window closed by " + what, *closed);
        EXPECT_LE(*closed, limit);
        ASSERT_TRUE(TimeUntil([&] { return program_->Ended(); }, 10s)) << what << " did not end the program";
        Report("program ended after " + what, Clock::now() - asked);
        EXPECT_EQ(program_->ExitCode(), 0u);
    }

    ScreenRect At(const ScreenRect& control) const {
        return {window_.x + control.x, window_.y + control.y, control.width, control.height};
    }
    void ClickOn(const ScreenRect& control) const {
        const ScreenRect r = At(control);
        screen::Click(r.x + r.width / 2, r.y + r.height / 2);
    }

    HWND MessageBoxWindow() const {
        for (HWND w : screen::VisibleWindowsOf(program_->Pid()))
            if (w != main_) return w;
        return nullptr;
    }

    // Drawn once it covers what was beneath it with a surface of the
    // dialog's background.
    bool BoxDrawn(HWND box, const ScreenImage& beneath) const {
        if (!box) return false;
        const ScreenImage now = screen::Grab(screen::Bounds(box));
        const std::size_t all = now.pixels.size();
        return all > 0 && now.DifferingPixels(beneath) * 50 > all && now.PixelsOf(background_) * 2 > all;
    }

    // Clicks `control` and expects the communication-error box drawn within
    // one exchange of the LCD update's first byte.
    HWND ExpectErrorBoxAfterClick(const ScreenRect& control, const std::string& what) {
        const ScreenImage beneath = screen::Grab(screen::Bounds(main_));
        const std::size_t before = Received().size();
        const Clock::time_point click = Clock::now();
        ClickOn(control);
        const auto started = TimeUntil([&] { return ReceivedFrom(before, 0xD5); }, 10s, click);
        EXPECT_TRUE(started) << what << " never reached the board";
        if (!started) return nullptr;
        Report(what + ": click to first byte", *started);
        EXPECT_LE(*started, kWithinOneExchange);
        const Clock::time_point d5 = Clock::now();
        HWND box = nullptr;
        const auto drawn = TimeUntil(
            [&] {
                box = MessageBoxWindow();
                return BoxDrawn(box, beneath);
            },
            10s, d5);
        EXPECT_TRUE(drawn) << "error box after " << what << " not drawn";
        if (!drawn) return nullptr;
        Report(what + ": error box drawn after the update's first byte", *drawn);
        EXPECT_LE(*drawn, kWithinOneExchange);
        return box;
    }

    // True once the next byte reaches the board: a poll is now waiting.
    bool WaitForNextPoll() const {
        const std::size_t count = Received().size();
        return TimeUntil([&] { return Received().size() > count; }, 5s).has_value();
    }

    // PELIDROME_SCREENSHOTS=dir keeps a picture of rect (BMP), named after
    // what and the case's locale.
    static void KeepPicture(const std::string& what, const ScreenRect& rect) {
        const char* dir = std::getenv("PELIDROME_SCREENSHOTS");
        if (!dir) return;
        const char* locale = std::getenv("PELIDROME_TEST_LOCALE");
        std::string name = locale ? locale : "default";
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        EXPECT_TRUE(screen::SaveBmp(screen::Grab(rect), std::string(dir) + "/wine-" + what + "-" + name + ".bmp"));
    }

    bool TemperatureShown() const { return screen::Grab(At(layout_.temperature)).DarkPixels() > 5; }

    Layout layout_;
    std::optional<RealProgram> program_;
    HWND main_ = nullptr;
    ScreenRect window_;
    std::uint32_t background_ = 0;
};

enum class Answer { OkButton, Enter, Escape, CloseBox };

const char* Name(Answer a) {
    switch (a) {
        case Answer::OkButton: return "OK_button";
        case Answer::Enter: return "Enter";
        case Answer::Escape: return "Esc";
        case Answer::CloseBox: return "close_box";
    }
    return "";
}

class WineProgramSilentBoard : public WineProgram, public testing::WithParamInterface<Answer> {
protected:
    void AnswerBox(HWND box, Answer answer) const {
        switch (answer) {
            case Answer::OkButton: {
                const ScreenRect ok = screen::Bounds(GetDlgItem(box, IDOK));
                screen::Click(ok.x + ok.width / 2, ok.y + ok.height / 2);
                break;
            }
            case Answer::Enter: screen::Key(VK_RETURN); break;
            case Answer::Escape: screen::Key(VK_ESCAPE); break;
            case Answer::CloseBox: screen::RequestClose(box); break;
        }
    }
};

}  // namespace

// The box after a failed Connect is drawn and answers every way of closing
// it; the program then ends at once.
TEST_P(WineProgramSilentBoard, ErrorBoxAfterConnectIsDrawnAndAnswers) {
    Ask("mode silent");
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const HWND box = ExpectErrorBoxAfterClick(layout_.connect, "Connect");
    ASSERT_NE(box, nullptr);
    if (GetParam() == Answer::Enter) KeepPicture("silent-board-box", screen::Bounds(box));
    const ScreenRect r = screen::Bounds(box);
    screen::Click(r.x + 10, r.y + 10);
    std::this_thread::sleep_for(100ms);
    const Clock::time_point answered = Clock::now();
    AnswerBox(box, GetParam());
    const auto gone = TimeUntil([&] { return !screen::Visible(box); }, 10s, answered);
    ASSERT_TRUE(gone) << Name(GetParam()) << " did not close the box";
    Report(std::string("box closed by ") + Name(GetParam()), *gone);
    EXPECT_LE(*gone, kWithinOneExchange);

    ExpectTheEnd([&] { ClickOn(layout_.exit); }, "Exit after the box", kWithinOneExchange);
}

INSTANTIATE_TEST_SUITE_P(Answers, WineProgramSilentBoard,
                         testing::Values(Answer::OkButton, Answer::Enter, Answer::Escape, Answer::CloseBox),
                         [](const testing::TestParamInfo<Answer>& param) { return std::string(Name(param.param)); });

// Connected, then the board stops answering: each tick blocks for a reply
// time-out, and still the screen keeps up with the user.
TEST_F(WineProgram, FallsSilentAfterConnectTemperatureClearsTypingShowsApplyWarnsAndExitEnds) {
    ASSERT_NO_FATAL_FAILURE(StartConnected());
    ClickOn(layout_.lcd);
    screen::Key(VK_END);
    std::this_thread::sleep_for(300ms);

    Ask("mode silent");
    ASSERT_TRUE(WaitForNextPoll()) << "no tick";
    const Clock::time_point unanswered = Clock::now();
    const auto cleared = TimeUntil([&] { return !TemperatureShown(); }, 10s, unanswered);
    ASSERT_TRUE(cleared) << "the temperature box still shows a value";
    Report("temperature box cleared on screen after the unanswered poll", *cleared);
    EXPECT_LE(*cleared, kWithinOneExchange);

    const std::size_t textBefore = screen::Grab(At(layout_.lcd)).DarkPixels();
    ASSERT_TRUE(WaitForNextPoll());
    const Clock::time_point typed = Clock::now();
    for (int i = 0; i < 3; ++i) screen::Key('W');
    const auto drawn =
        TimeUntil([&] { return screen::Grab(At(layout_.lcd)).DarkPixels() > textBefore + 40; }, 10s, typed);
    ASSERT_TRUE(drawn) << "typed text not drawn";
    Report("text typed during a poll drawn", *drawn);
    EXPECT_LE(*drawn, kWithinOneExchange);

    ASSERT_TRUE(WaitForNextPoll());
    const HWND box = ExpectErrorBoxAfterClick(layout_.apply, "Apply during a poll");
    ASSERT_NE(box, nullptr);
    const ScreenRect r = screen::Bounds(box);
    screen::Click(r.x + 10, r.y + 10);
    screen::Key(VK_RETURN);
    ASSERT_TRUE(TimeUntil([&] { return !screen::Visible(box); }, 10s)) << "Enter did not close the box";

    ASSERT_TRUE(WaitForNextPoll());
    ExpectTheEnd([&] { ClickOn(layout_.exit); }, "Exit during a poll", kWithinOneExchange);
}

// The adapter pulled and plugged in again, as a user tries it: back to
// disconnected within one exchange (the temperature box empty on screen, no
// box), quiet while unplugged, and Connect works again on the new line.
TEST_F(WineProgram, UnplugThenPlugInAndConnectAgain) {
    ASSERT_NO_FATAL_FAILURE(StartConnected());

    const Clock::time_point unplugged = Clock::now();
    Ask("pull");
    const auto cleared = TimeUntil([&] { return !TemperatureShown(); }, 10s, unplugged);
    ASSERT_TRUE(cleared) << "the temperature box still shows a value";
    Report("unplugged: temperature box cleared on screen", *cleared);
    EXPECT_LE(*cleared, kWithinOneExchange);
    std::this_thread::sleep_for(2500ms);  // ticks while disconnected
    EXPECT_EQ(MessageBoxWindow(), nullptr);
    EXPECT_FALSE(TemperatureShown());
    KeepPicture("unplugged", screen::Bounds(main_));

    Ask("plugin");
    const Clock::time_point click = Clock::now();
    ClickOn(layout_.connect);
    const auto shown = TimeUntil([&] { return TemperatureShown(); }, 10s, click);
    ASSERT_TRUE(shown) << "Connect after plugging in again showed no temperature";
    Report("plugged in again: temperature on screen after Connect", *shown);
    EXPECT_LE(*shown, kWithinOneExchange);
    EXPECT_TRUE(ReceivedFrom(0, 0xD5));  // a new Connect's LCD update, on the new line
    EXPECT_EQ(MessageBoxWindow(), nullptr);
    ExitAndExpectTheEnd();
}

// The method with a board that answers: polls keep their one-second rhythm
// and typing shows at once.
TEST_F(WineProgram, AnsweringBoardKeepsTheRhythmAndTheScreenCurrent) {
    ASSERT_NO_FATAL_FAILURE(StartConnected());
    Ask("clear");
    std::vector<Clock::time_point> polls;
    std::size_t seen = 0;
    const Clock::time_point from = Clock::now();
    while (Clock::now() - from < 5500ms) {
        const auto bytes = Received();
        for (; seen < bytes.size(); ++seen)
            if (bytes[seen] == 0xD3) polls.push_back(Clock::now());
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_GE(polls.size(), 4u);
    for (std::size_t i = 1; i < polls.size(); ++i) {
        EXPECT_GE(polls[i] - polls[i - 1], 850ms);  // seen over the control line, give or take a poll of it
        EXPECT_LE(polls[i] - polls[i - 1], 1000ms + kSlack / 3);
    }
    EXPECT_EQ(MessageBoxWindow(), nullptr);

    ClickOn(layout_.lcd);
    screen::Key(VK_END);
    std::this_thread::sleep_for(300ms);
    const std::size_t textBefore = screen::Grab(At(layout_.lcd)).DarkPixels();
    const Clock::time_point typed = Clock::now();
    for (int i = 0; i < 3; ++i) screen::Key('W');
    const auto drawn =
        TimeUntil([&] { return screen::Grab(At(layout_.lcd)).DarkPixels() > textBefore + 40; }, 10s, typed);
    ASSERT_TRUE(drawn) << "typed text not drawn";
    Report("answering board: typed text drawn", *drawn);
    EXPECT_LE(*drawn, kSlack);

    ExpectTheEnd([&] { ClickOn(layout_.exit); }, "Exit, the board answering", kSlack);
}

// A board behind a slow adapter: an Apply takes seconds, and a window that
// passes over the dialog meanwhile leaves it drawn again at once.
TEST_F(WineProgram, SlowApplyStillRepaintsTheWindow) {
    ASSERT_NO_FATAL_FAILURE(StartConnected());
    Ask("latency 30");  // 165 replies: about 5 s
    const std::size_t before = Received().size();
    ClickOn(layout_.apply);
    ASSERT_TRUE(TimeUntil([&] { return Received().size() > before + 10; }, 5s)) << "no Apply";
    constexpr COLORREF kCover = RGB(0xFF, 0x00, 0xFF);
    const ScreenRect whole = screen::Bounds(main_);
    const HWND cover = screen::Cover(whole, kCover);
    PumpFor(200ms);  // the cover is this process's window: drawn by its loop
    screen::Uncover(cover);
    const Clock::time_point uncovered = Clock::now();
    const auto drawn = TimeUntil(
        [&] {
            return screen::Grab(whole).PixelsOf(0xFF00FF) == 0 && screen::Grab(At(layout_.exit)).DarkPixels() > 10;
        },
        10s, uncovered);
    ASSERT_TRUE(drawn) << "the dialog was not drawn again";
    Report("slow Apply: dialog drawn again after a window passed over it", *drawn);
    EXPECT_LT(Received().size(), before + 160) << "the update was over before the window was drawn";
    EXPECT_LE(*drawn, kSlack);
    Ask("latency 0");
    ExitAndExpectTheEnd();
}

// The About box's own loop, opened from the system menu: it is drawn, the
// polls go on inside it, and once the board falls silent it still closes
// within one exchange.
TEST_F(WineProgram, AboutBoxPollsAndClosesWhileTheBoardFallsSilent) {
    ASSERT_NO_FATAL_FAILURE(StartConnected());
    const ScreenImage beneath = screen::Grab(screen::Bounds(main_));
    screen::Click(window_.x + 3, window_.y + 3);
    std::this_thread::sleep_for(200ms);
    // The About entry is the system menu's last: Up from the first entry.
    screen::AltKey(VK_SPACE);
    std::this_thread::sleep_for(500ms);
    screen::Key(VK_UP);
    screen::Key(VK_RETURN);
    HWND about = nullptr;
    ASSERT_TRUE(TimeUntil(
        [&] {
            about = MessageBoxWindow();
            return BoxDrawn(about, beneath);
        },
        10s))
        << "About box not drawn";
    KeepPicture("about-box", screen::Bounds(about));
    const std::size_t polls = Received().size();
    std::this_thread::sleep_for(2500ms);
    EXPECT_GE(Received().size(), polls + 4) << "no polls inside the About box";

    Ask("mode silent");
    ASSERT_TRUE(WaitForNextPoll());
    const Clock::time_point asked = Clock::now();
    screen::Key(VK_ESCAPE);
    const auto closed = TimeUntil([&] { return !screen::Visible(about); }, 10s, asked);
    ASSERT_TRUE(closed) << "Esc did not close the About box";
    Report("About box closed by Esc during a poll", *closed);
    EXPECT_LE(*closed, kWithinOneExchange);
}

// The box after a failed open, drawn by the real program: the designed line
// and below it the cause (COM1 leads nowhere).
TEST_F(WineProgram, OpenFailureBoxShowsTheCauseBelowTheDesignedText) {
    if (!SystemMessagesReachTheBox()) GTEST_SKIP() << kSystemMessagesLost;
    Ask("pull");
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const ScreenImage beneath = screen::Grab(screen::Bounds(main_));
    ClickOn(layout_.connect);
    HWND box = nullptr;
    ASSERT_TRUE(TimeUntil(
        [&] {
            box = MessageBoxWindow();
            return BoxDrawn(box, beneath);
        },
        10s))
        << "no box";
    std::this_thread::sleep_for(300ms);
    KeepPicture("open-failure-box", screen::Bounds(box));
    // The designed line, a blank line, and the cause: two runs of text rows
    // above the OK button.
    const ScreenRect ok = screen::Bounds(GetDlgItem(box, IDOK));
    const ScreenRect r = screen::ClientArea(box);  // not the caption
    const ScreenImage image = screen::Grab({r.x, r.y, r.width, ok.y - r.y});
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < image.rect.height; ++y) {
        bool text = false;
        for (int x = 0; x < image.rect.width && !text; ++x) {
            const std::uint32_t p = image.At(x, y);
            text = ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) < 3 * 0x60;
        }
        if (text && !inLine) ++lines;
        inLine = text;
    }
    EXPECT_GE(lines, 2) << "no cause below the designed text";
    screen::Click(ok.x + ok.width / 2, ok.y + ok.height / 2);
    ASSERT_TRUE(TimeUntil([&] { return !screen::Visible(box); }, 10s)) << "the box did not close";
    ExitAndExpectTheEnd();
}
