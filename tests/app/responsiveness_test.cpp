// The real program in its real main loop against the virtual board: what the
// user sees on screen, and how long a click or key takes to show its effect,
// while the board stays silent, falls silent after Connect, or answers.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/main_dialog.h"
#include "board/board_port.h"
#include "board/network_ports.h"
#include "res/resource_ids.h"
#include "sim/virtual_board.h"
#include "tests/app/x11_screen.h"
#include "tests/support/file_text.h"
#include "tests/support/hostile_server.h"
#include "tests/support/temp_config_dir.h"
#include "tests/support/test_locale.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

extern char** environ;

namespace {

// One awaited reply may block the window; anything on top of it is slack
// for a loaded machine. Every fault seen so far adds at least one more.
constexpr auto kReplyTimeout = 2000ms;
constexpr auto kSlack = 1500ms;
constexpr auto kWithinOneExchange = kReplyTimeout + kSlack;
constexpr double kTargetSeconds = 2.5;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void Report(const std::string& what, Clock::duration d) {
    std::printf("measured: %s %.2f s (target %.1f s)\n", what.c_str(), Seconds(d), kTargetSeconds);
    testing::Test::RecordProperty(what, std::to_string(Seconds(d)));
}

// Polls until `done` or `timeout`; the time it took, or nothing.
std::optional<Clock::duration> TimeUntil(const std::function<bool()>& done, Clock::duration timeout,
                                         Clock::time_point from = Clock::now()) {
    while (!done()) {
        if (Clock::now() - from > timeout) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
    return Clock::now() - from;
}

// Where the program's controls are: the same dialog, built here unshown.
struct Layout {
    ScreenRect connect, apply, exit, lcd, temperature;

    static Layout Measure() {
        CMainDialog probe;
        const auto rect = [&](int id, int inset) {
            const wxRect r = probe.FindWindow(id)->GetRect().Deflate(inset);
            return ScreenRect{r.x, r.y, r.width, r.height};
        };
        return {rect(IDC_CONNECT, 0), rect(IDC_APPLY, 0), rect(IDCANCEL, 0), rect(IDC_LCD_TEXT, 3),
                rect(IDC_TEMPERATURE, 3)};
    }
};

ScreenRect Offset(const ScreenRect& r, const ScreenRect& window) {
    return {window.x + r.x, window.y + r.y, r.width, r.height};
}

class RealProgram {
public:
    RealProgram() : log_(std::string(std::getenv("XDG_RUNTIME_DIR")) + "/program.log") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        char* argv[] = {const_cast<char*>(PELIDROME_EXE), nullptr};
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~RealProgram() {
        if (pid_ > 0 && !Ended()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    pid_t Pid() const { return pid_; }
    bool Ended() {
        if (ended_) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        ended_ = true;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }
    int ExitCode() const { return exitCode_; }
    std::string Log() const { return ReadFile(log_); }

private:
    std::string log_;
    pid_t pid_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
};

// The program beside a virtual board registered as COM1, its window found
// and drawn.
class ResponsivenessTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(screen_.Open());
        ASSERT_TRUE(board_) << "no virtual board";
        std::string error;
        ASSERT_EQ(board_->Register(1, &error), std::optional<std::string>("COM1")) << error;
        layout_ = Layout::Measure();
    }

    void TearDown() override {
        const std::string log = program_ ? program_->Log() : std::string();
        EXPECT_EQ(log.find("Gtk-CRITICAL"), std::string::npos) << log;
        EXPECT_EQ(log.find("Gtk-WARNING"), std::string::npos) << log;
    }

    void StartProgram() {
        program_.emplace();
        ASSERT_GT(program_->Pid(), 0);
        ASSERT_TRUE(TimeUntil(
            [&] {
                const auto windows = screen_.ViewableWindowsOf(program_->Pid());
                if (windows.empty()) return false;
                main_ = windows.back();
                return true;
            },
            15s))
            << "no window";
        window_ = screen_.Geometry(main_);
        // Drawn: the background has its colour and the Exit button its text.
        ASSERT_TRUE(TimeUntil([&] { return screen_.Grab(At(layout_.exit)).DarkPixels() > 10; }, 10s));
        std::this_thread::sleep_for(300ms);
        background_ = screen_.Grab({window_.x + 2, window_.y + 2, 1, 1}).pixels.at(0);
    }

    // The program started and connected, its temperature on screen.
    void StartConnected() {
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        ClickOn(layout_.connect);
        ASSERT_TRUE(TimeUntil([&] { return TemperatureShown(); }, 10s)) << "no temperature on screen";
    }

    // Exit clicked; the program ends well (after any update under way).
    void ExitAndExpectTheEnd() {
        ClickOn(layout_.exit);
        ASSERT_TRUE(TimeUntil([&] { return program_->Ended(); }, 15s)) << "Exit did not end the program";
        EXPECT_EQ(program_->ExitCode(), 0);
    }

    ScreenRect At(const ScreenRect& control) const { return Offset(control, window_); }
    void ClickOn(const ScreenRect& control) const {
        const ScreenRect r = At(control);
        screen_.Click(r.x + r.width / 2, r.y + r.height / 2);
    }

    // A second window of the program: the message box.
    unsigned long MessageBoxWindow() const {
        for (unsigned long w : screen_.ViewableWindowsOf(program_->Pid())) {
            if (w != main_) return w;
        }
        return 0;
    }

    // The box is drawn once it covers what was beneath it with a surface of
    // the theme's background (a box that is mapped but not painted still
    // shows the dialog beneath).
    bool BoxDrawn(unsigned long box, const ScreenImage& beneath) const {
        if (!box) return false;
        const ScreenImage now = screen_.Grab(screen_.Geometry(box));
        const std::size_t all = now.pixels.size();
        return all > 0 && now.DifferingPixels(beneath) * 50 > all && now.PixelsOf(background_) * 2 > all;
    }

    // Clicks `control`, expects the communication-error box drawn within one
    // exchange of the LCD update's first byte; returns the box.
    unsigned long ExpectErrorBoxAfterClick(const ScreenRect& control, const std::string& what) {
        const ScreenImage beneath = screen_.Grab(window_);
        const Clock::time_point click = Clock::now();
        ClickOn(control);
        // The click's effect: the update's first byte on the line.
        const auto started = TimeUntil([&] { return LastD5() > click; }, 10s, click);
        EXPECT_TRUE(started) << what << " never reached the board";
        if (!started) return 0;
        Report(what + ": click to first byte", *started);
        EXPECT_LE(*started, kWithinOneExchange);
        const Clock::time_point d5 = LastD5();
        unsigned long box = 0;
        const auto drawn = TimeUntil(
            [&] {
                box = MessageBoxWindow();
                return BoxDrawn(box, beneath);
            },
            10s, d5);
        EXPECT_TRUE(drawn) << "error box after " << what << " not drawn";
        if (!drawn) return 0;
        Report(what + ": error box drawn after the update's first byte", *drawn);
        Report(what + ": error box drawn after the click", Clock::now() - click);
        EXPECT_LE(*drawn, kWithinOneExchange);
        return box;
    }

    Clock::time_point LastD5() const {
        const auto trace = board_->Trace();
        for (auto it = trace.rbegin(); it != trace.rend(); ++it) {
            if (it->direction == sim::TraceEntry::Direction::FromProgram && it->byte == 0xD5) return it->time;
        }
        return {};
    }

    // True once the next byte reaches the board: a poll is now waiting.
    bool WaitForNextPoll() const {
        const std::size_t count = board_->ReceivedCount();
        return TimeUntil([&] { return board_->ReceivedCount() > count; }, 5s).has_value();
    }

    bool TemperatureShown() const { return screen_.Grab(At(layout_.temperature)).DarkPixels() > 5; }

    X11Screen screen_;
    std::unique_ptr<sim::VirtualBoard> board_ = sim::VirtualBoard::Create();
    Layout layout_;
    std::optional<RealProgram> program_;
    unsigned long main_ = 0;
    ScreenRect window_;
    std::uint32_t background_ = 0;
};

enum class Answer { OkButton, Enter, Escape, CloseBox };
enum class Ending { ExitButton, Escape, CloseBox };

const char* Name(Answer a) {
    switch (a) {
        case Answer::OkButton: return "OK button";
        case Answer::Enter: return "Enter";
        case Answer::Escape: return "Esc";
        case Answer::CloseBox: return "close box";
    }
    return "";
}

const char* Name(Ending e) {
    switch (e) {
        case Ending::ExitButton: return "Exit button";
        case Ending::Escape: return "Esc";
        case Ending::CloseBox: return "close box";
    }
    return "";
}

class SilentBoard : public ResponsivenessTest, public testing::WithParamInterface<Answer> {
protected:
    // Answers the box as the user would; the box's OK button sits at its
    // bottom right.
    void AnswerBox(unsigned long box, Answer answer) const {
        const ScreenRect r = screen_.Geometry(box);
        switch (answer) {
            case Answer::OkButton: screen_.Click(r.x + r.width - 65, r.y + r.height - 29); break;
            case Answer::Enter: screen_.Key("Return"); break;
            case Answer::Escape: screen_.Key("Escape"); break;
            case Answer::CloseBox: screen_.RequestClose(box); break;
        }
    }
};

class FallsSilentAfterConnect : public ResponsivenessTest, public testing::WithParamInterface<Ending> {};

}  // namespace

// The box after a failed Connect is drawn and answers every way of closing
// it; ticks during the box still poll the open port.
TEST_P(SilentBoard, ErrorBoxAfterConnectIsDrawnAndAnswers) {
    board_->SetMode(sim::Mode::Silent);
    StartProgram();
    const unsigned long box = ExpectErrorBoxAfterClick(layout_.connect, "Connect");
    ASSERT_NE(box, 0u);
    // The pointer over the box, so that keys reach it.
    const ScreenRect r = screen_.Geometry(box);
    screen_.Click(r.x + 10, r.y + 10);
    std::this_thread::sleep_for(100ms);
    const Clock::time_point answered = Clock::now();
    AnswerBox(box, GetParam());
    const auto gone = TimeUntil([&] { return !screen_.Visible(box); }, 10s, answered);
    ASSERT_TRUE(gone) << Name(GetParam()) << " did not close the box";
    Report(std::string("box closed by ") + Name(GetParam()), *gone);
    EXPECT_LE(*gone, kWithinOneExchange);

    const Clock::time_point exit = Clock::now();
    ClickOn(layout_.exit);
    const auto ended = TimeUntil([&] { return program_->Ended(); }, 10s, exit);
    ASSERT_TRUE(ended) << "Exit did not end the program";
    EXPECT_LE(*ended, kWithinOneExchange);
    EXPECT_EQ(program_->ExitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, SilentBoard,
                         testing::Values(Answer::OkButton, Answer::Enter, Answer::Escape, Answer::CloseBox),
                         [](const testing::TestParamInfo<Answer>& param) {
                             std::string name = Name(param.param);
                             for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// Connected, then the board stops answering: each tick now blocks for a
// reply time-out, and still the screen keeps up with the user.
TEST_P(FallsSilentAfterConnect, TemperatureClearsTypingShowsApplyWarnsAndTheProgramEnds) {
    StartProgram();
    ClickOn(layout_.connect);
    const auto shown = TimeUntil([&] { return TemperatureShown(); }, 10s);
    ASSERT_TRUE(shown) << "no temperature on screen";
    ClickOn(layout_.lcd);
    screen_.Key("End");
    std::this_thread::sleep_for(300ms);

    board_->SetMode(sim::Mode::Silent);
    const std::size_t silentFrom = board_->ReceivedCount();
    ASSERT_TRUE(TimeUntil([&] { return board_->ReceivedCount() > silentFrom; }, 5s)) << "no tick";
    const Clock::time_point unanswered = board_->Trace().back().time;
    const auto cleared = TimeUntil([&] { return !TemperatureShown(); }, 10s, unanswered);
    ASSERT_TRUE(cleared) << "the temperature box still shows a value";
    Report("temperature box cleared on screen after the unanswered poll", *cleared);
    EXPECT_LE(*cleared, kWithinOneExchange);

    // Typed while the next poll waits for its reply.
    const std::size_t textBefore = screen_.Grab(At(layout_.lcd)).DarkPixels();
    ASSERT_TRUE(WaitForNextPoll());
    const Clock::time_point typed = Clock::now();
    for (int i = 0; i < 3; ++i) screen_.Key("W");
    const auto drawn =
        TimeUntil([&] { return screen_.Grab(At(layout_.lcd)).DarkPixels() > textBefore + 40; }, 10s, typed);
    ASSERT_TRUE(drawn) << "typed text not drawn";
    Report("text typed during a poll drawn", *drawn);
    EXPECT_LE(*drawn, kWithinOneExchange);

    ASSERT_TRUE(WaitForNextPoll());
    const unsigned long box = ExpectErrorBoxAfterClick(layout_.apply, "Apply during a poll");
    ASSERT_NE(box, 0u);
    const ScreenRect r = screen_.Geometry(box);
    screen_.Click(r.x + 10, r.y + 10);
    screen_.Key("Return");
    ASSERT_TRUE(TimeUntil([&] { return !screen_.Visible(box); }, 10s)) << "Enter did not close the box";

    ASSERT_TRUE(WaitForNextPoll());
    const Clock::time_point asked = Clock::now();
    switch (GetParam()) {
        case Ending::ExitButton: ClickOn(layout_.exit); break;
        case Ending::Escape:
            screen_.Click(window_.x + 3, window_.y + 3);
            screen_.Key("Escape");
            break;
        case Ending::CloseBox: screen_.RequestClose(main_); break;
    }
    const auto ended = TimeUntil([&] { return program_->Ended(); }, 10s, asked);
    ASSERT_TRUE(ended) << Name(GetParam()) << " did not end the program";
    Report(std::string("program ended by ") + Name(GetParam()) + " during a poll", *ended);
    EXPECT_LE(*ended, kWithinOneExchange);
    EXPECT_EQ(program_->ExitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Endings, FallsSilentAfterConnect,
                         testing::Values(Ending::ExitButton, Ending::Escape, Ending::CloseBox),
                         [](const testing::TestParamInfo<Ending>& param) {
                             std::string name = Name(param.param);
                             for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// The method with a board that answers: polls keep their one-second rhythm
// and every input shows at once.
TEST_F(ResponsivenessTest, AnsweringBoardKeepsTheRhythmAndTheScreenCurrent) {
    StartProgram();
    const Clock::time_point click = Clock::now();
    ClickOn(layout_.connect);
    const auto shown = TimeUntil([&] { return TemperatureShown(); }, 10s, click);
    ASSERT_TRUE(shown) << "no temperature on screen";
    Report("answering board: temperature on screen after Connect", *shown);
    EXPECT_LE(*shown, kWithinOneExchange);

    board_->ClearTrace();
    std::this_thread::sleep_for(5500ms);
    std::vector<Clock::time_point> polls;
    for (const sim::TraceEntry& e : board_->Trace()) {
        if (e.direction == sim::TraceEntry::Direction::FromProgram && e.byte == 0xD3) polls.push_back(e.time);
    }
    ASSERT_GE(polls.size(), 4u);
    for (std::size_t i = 1; i < polls.size(); ++i) {
        EXPECT_GE(polls[i] - polls[i - 1], 900ms);
        EXPECT_LE(polls[i] - polls[i - 1], 1000ms + kSlack / 3);
    }
    EXPECT_TRUE(MessageBoxWindow() == 0);

    ClickOn(layout_.lcd);
    screen_.Key("End");
    std::this_thread::sleep_for(300ms);
    const std::size_t textBefore = screen_.Grab(At(layout_.lcd)).DarkPixels();
    const Clock::time_point typed = Clock::now();
    for (int i = 0; i < 3; ++i) screen_.Key("W");
    const auto drawn =
        TimeUntil([&] { return screen_.Grab(At(layout_.lcd)).DarkPixels() > textBefore + 40; }, 10s, typed);
    ASSERT_TRUE(drawn) << "typed text not drawn";
    Report("answering board: typed text drawn", *drawn);
    EXPECT_LE(*drawn, kSlack);

    const Clock::time_point exit = Clock::now();
    ClickOn(layout_.exit);
    const auto ended = TimeUntil([&] { return program_->Ended(); }, 10s, exit);
    ASSERT_TRUE(ended);
    Report("answering board: Exit", *ended);
    EXPECT_LE(*ended, kSlack);
    EXPECT_EQ(program_->ExitCode(), 0);
}

// The adapter pulled and plugged in again, as a user tries it: back to
// disconnected within one exchange (the temperature box empty on screen, no
// box), quiet while unplugged, and Connect works again on the new line.
TEST_F(ResponsivenessTest, UnplugThenPlugInAndConnectAgain) {
    ASSERT_NO_FATAL_FAILURE(StartConnected());

    const Clock::time_point unplugged = Clock::now();
    board_->HangUp();
    const auto cleared = TimeUntil([&] { return !TemperatureShown(); }, 10s, unplugged);
    ASSERT_TRUE(cleared) << "the temperature box still shows a value";
    Report("unplugged: temperature box cleared on screen", *cleared);
    EXPECT_LE(*cleared, kWithinOneExchange);
    std::this_thread::sleep_for(2500ms);  // ticks while disconnected
    EXPECT_EQ(MessageBoxWindow(), 0u);
    EXPECT_FALSE(TemperatureShown());

    std::string error;
    ASSERT_TRUE(board_->PlugIn(&error)) << error;
    const Clock::time_point click = Clock::now();
    ClickOn(layout_.connect);
    const auto shown = TimeUntil([&] { return TemperatureShown(); }, 10s, click);
    ASSERT_TRUE(shown) << "Connect after plugging in again showed no temperature";
    Report("plugged in again: temperature on screen after Connect", *shown);
    EXPECT_LE(*shown, kWithinOneExchange);
    EXPECT_GT(LastD5(), click);  // a new Connect's LCD update, on the new line
    EXPECT_EQ(MessageBoxWindow(), 0u);
    ExitAndExpectTheEnd();
}

// A board behind a slow adapter: an Apply takes seconds, and a window that
// passes over the dialog meanwhile leaves it drawn again at once, not after
// the update.
TEST_F(ResponsivenessTest, SlowApplyStillRepaintsTheWindow) {
    ASSERT_NO_FATAL_FAILURE(StartConnected());

    board_->SetReplyLatency(30ms);  // 165 replies: about 5 s
    const std::size_t before = board_->ReceivedCount();
    ClickOn(layout_.apply);
    ASSERT_TRUE(TimeUntil([&] { return board_->ReceivedCount() > before + 10; }, 5s)) << "no Apply";
    constexpr std::uint32_t kCoverColour = 0xFF00FF;
    const unsigned long cover = screen_.Cover(window_, kCoverColour);
    std::this_thread::sleep_for(200ms);
    screen_.Uncover(cover);
    const Clock::time_point uncovered = Clock::now();
    const auto drawn = TimeUntil(
        [&] {
            const ScreenImage now = screen_.Grab(window_);
            return now.PixelsOf(kCoverColour) == 0 && screen_.Grab(At(layout_.exit)).DarkPixels() > 10;
        },
        10s, uncovered);
    ASSERT_TRUE(drawn) << "the dialog was not drawn again";
    Report("slow Apply: dialog drawn again after a window passed over it", *drawn);
    // Still within the update: drawn between its exchanges.
    EXPECT_LT(board_->ReceivedCount(), before + 160) << "the update was over before the window was drawn";
    EXPECT_LE(*drawn, kSlack);

    board_->SetReplyLatency(0ms);
    ExitAndExpectTheEnd();
}

// The About box's own loop: it is drawn, the polls go on inside it, and once
// the board falls silent it still closes within one exchange.
TEST_F(ResponsivenessTest, AboutBoxPollsAndClosesWhileTheBoardFallsSilent) {
    StartProgram();
    ClickOn(layout_.connect);
    ASSERT_TRUE(TimeUntil([&] { return TemperatureShown(); }, 10s)) << "no temperature on screen";

    // The About entry from the context menu, by keyboard: the menu's last.
    const ScreenImage beneath = screen_.Grab(window_);
    screen_.Click(window_.x + 3, window_.y + 3);
    screen_.Key("Menu");
    std::this_thread::sleep_for(500ms);
    screen_.Key("Up");
    screen_.Key("Return");
    unsigned long about = 0;
    const auto drawn = TimeUntil(
        [&] {
            about = MessageBoxWindow();
            return BoxDrawn(about, beneath);
        },
        10s);
    ASSERT_TRUE(drawn) << "About box not drawn";
    const std::size_t polls = board_->ReceivedCount();
    std::this_thread::sleep_for(2500ms);
    EXPECT_GE(board_->ReceivedCount(), polls + 4) << "no polls inside the About box";

    board_->SetMode(sim::Mode::Silent);
    ASSERT_TRUE(WaitForNextPoll());
    const Clock::time_point asked = Clock::now();
    screen_.Key("Escape");
    const auto closed = TimeUntil([&] { return !screen_.Visible(about); }, 10s, asked);
    ASSERT_TRUE(closed) << "Esc did not close the About box";
    Report("About box closed by Esc during a poll", *closed);
    EXPECT_LE(*closed, kWithinOneExchange);
}

// Lines of text in the upper part of an image (above its button row): runs
// of rows with text-dark pixels, separated by rows without.
int TextLines(const ScreenImage& image, int bottom) {
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < bottom; ++y) {
        int dark = 0;
        for (int x = 0; x < image.rect.width; ++x) {
            const std::uint32_t p = image.At(x, y);
            if (((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) < 3 * 0x60) ++dark;
        }
        const bool text = dark > 0;
        if (text && !inLine) ++lines;
        inLine = text;
    }
    return lines;
}

class OpenFailureBox : public ResponsivenessTest {};

// The box after a failed open, drawn by the real program in its own main
// loop: the designed line, and below it the cause in the locale's language
// (run in each of the users' locales, tests/app/CMakeLists.txt).
// PELIDROME_SCREENSHOTS=dir keeps a picture of it.
TEST_F(OpenFailureBox, ShowsTheCauseBelowTheDesignedText) {
    const BoardPort held(board_->SlavePath(), 38400);
    ASSERT_TRUE(held.IsOpen());
    StartProgram();
    const ScreenImage beneath = screen_.Grab(window_);
    // Where the template puts Connect, in the window's own dialog units: the
    // locale's font may size the window differently from this process's.
    screen_.Click(window_.x + window_.width * (184 + 25) / 302, window_.y + window_.height * (180 + 7) / 201);
    unsigned long box = 0;
    ASSERT_TRUE(TimeUntil(
        [&] {
            box = MessageBoxWindow();
            return BoxDrawn(box, beneath);
        },
        10s))
        << "no box";
    std::this_thread::sleep_for(300ms);
    const ScreenRect r = screen_.Geometry(box);
    if (const char* dir = std::getenv("PELIDROME_SCREENSHOTS")) {
        std::string name = RequestedTestLocale().empty() ? "default" : RequestedTestLocale();
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        const std::string command = "import -window " + std::to_string(box) + " '" + dir + "/open-failure-box-" +
                                    name + ".png'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    // The designed line, a blank line, and the cause over at least one line;
    // the OK button's row (its bottom 50 pixels) left out.
    const ScreenImage image = screen_.Grab(r);
    EXPECT_GE(TextLines(image, r.height - 50), 2) << "no cause below the designed text";
    // A sentence without spaces (Japanese) is broken to fit, not one line
    // running past the screen's edge.
    EXPECT_LE(r.width, window_.width * 3 / 2) << "the box is as wide as its longest sentence";

    const std::string pid = std::to_string(getpid());
    const bool japanese = RequestedTestLocale().rfind("ja_", 0) == 0;
    const std::string line = japanese ? "Pelidrome: \"COM1\" (" : "Pelidrome: cannot open \"COM1\" (";
    EXPECT_NE(program_->Log().find(line), std::string::npos) << program_->Log();
    EXPECT_NE(program_->Log().find("pid " + pid), std::string::npos) << program_->Log();

    screen_.Click(r.x + 10, r.y + 10);
    screen_.Key("Return");
    ASSERT_TRUE(TimeUntil([&] { return !screen_.Visible(box); }, 10s)) << "the box did not close";
    screen_.Click(window_.x + window_.width * (238 + 25) / 302, window_.y + window_.height * (180 + 7) / 201);
    ASSERT_TRUE(TimeUntil([&] { return program_->Ended(); }, 10s));
    EXPECT_EQ(program_->ExitCode(), 0);
}

// A host name of a hundred and more characters in the box after a failed
// open: shortened, so the box stays about as wide as the dialog.
// PELIDROME_SCREENSHOTS=dir keeps a picture of it.
TEST_F(OpenFailureBox, ALongHostNameIsShortenedInTheBox) {
    const testsupport::TempConfigDir config;
    ASSERT_TRUE(config.Made());
    const std::string host = "board-in-the-lab-" + std::string(40, 'x') + "." + std::string(40, 'y') + ".invalid";
    std::string error;
    ASSERT_TRUE(MapNetPort("COM1", "rfc2217://" + host + ":7000", &error)) << error;
    StartProgram();
    const ScreenImage beneath = screen_.Grab(window_);
    ClickOn(layout_.connect);
    unsigned long box = 0;
    ASSERT_TRUE(TimeUntil(
        [&] {
            box = MessageBoxWindow();
            return BoxDrawn(box, beneath);
        },
        10s))
        << "no box";
    std::this_thread::sleep_for(300ms);
    const ScreenRect r = screen_.Geometry(box);
    if (const char* dir = std::getenv("PELIDROME_SCREENSHOTS")) {
        std::string name = RequestedTestLocale().empty() ? "default" : RequestedTestLocale();
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        const std::string command =
            "import -window " + std::to_string(box) + " '" + dir + "/long-host-box-" + name + ".png'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    EXPECT_LE(r.width, window_.width * 3 / 2) << "the box is as wide as the host name";
    // The diagnostic output names the host whole.
    EXPECT_NE(program_->Log().find(host), std::string::npos)
        << program_->Log();

    screen_.Click(r.x + 10, r.y + 10);
    screen_.Key("Return");
    ASSERT_TRUE(TimeUntil([&] { return !screen_.Visible(box); }, 10s)) << "the box did not close";
    ClickOn(layout_.exit);
    ASSERT_TRUE(TimeUntil([&] { return program_->Ended(); }, 10s));
}

class FloodingServer : public ResponsivenessTest, public testing::WithParamInterface<Hostility> {};

// COM1 mapped to a server whose stream never lets an exchange finish:
// Connect ends in its box within one exchange, as with a silent board, and
// Exit answers within one more.
TEST_P(FloodingServer, ConnectEndsInItsBoxAndExitAnswers) {
    const testsupport::TempConfigDir config;
    ASSERT_TRUE(config.Made());
    HostileServer server(GetParam());
    ASSERT_TRUE(server.Listening());
    std::string error;
    ASSERT_TRUE(MapNetPort("COM1", server.Url(), &error)) << error;
    StartProgram();

    const ScreenImage beneath = screen_.Grab(window_);
    const Clock::time_point click = Clock::now();
    ClickOn(layout_.connect);
    unsigned long box = 0;
    const auto drawn = TimeUntil(
        [&] {
            box = MessageBoxWindow();
            return BoxDrawn(box, beneath);
        },
        15s, click);
    ASSERT_TRUE(drawn) << "no box after Connect";
    Report(std::string(NameOf(GetParam())) + ": box drawn after Connect", *drawn);
    EXPECT_LE(*drawn, kWithinOneExchange);

    const ScreenRect r = screen_.Geometry(box);
    screen_.Click(r.x + 10, r.y + 10);
    screen_.Key("Return");
    ASSERT_TRUE(TimeUntil([&] { return !screen_.Visible(box); }, 10s)) << "the box did not close";

    const Clock::time_point exit = Clock::now();
    ClickOn(layout_.exit);
    const auto ended = TimeUntil([&] { return program_->Ended(); }, 15s, exit);
    ASSERT_TRUE(ended) << "Exit did not end the program";
    Report(std::string(NameOf(GetParam())) + ": Exit", *ended);
    EXPECT_LE(*ended, kWithinOneExchange);
    EXPECT_EQ(program_->ExitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, FloodingServer,
                         testing::Values(Hostility::DataBeforeConfirming, Hostility::DataAfterConfirming,
                                         Hostility::EndlessSubnegotiation, Hostility::EndlessNop),
                         [](const auto& param) { return std::string(NameOf(param.param)); });
