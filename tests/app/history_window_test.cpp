// The history window in the real main loop beside the virtual board: opened
// from the dialog's menu by the keyboard, the readings drawn on screen with
// a gap where the cable was pulled, the record read back from its CSV by
// Python and by our own reader, the plot as PNG, the log to a full disk.
// PELIDROME_SCREENSHOTS=dir keeps pictures of the window.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <wx/button.h>
#include <wx/settings.h>

#include "app/history_plot.h"
#include "app/history_window.h"
#include "board/wire/thermistor.h"
#include "readings/png_image.h"
#include "readings/reading_log.h"
#include "res/resource_ids.h"
#include "res/translation.h"
#include "tests/app/app_rig.h"
#include "tests/app/x11_screen.h"
#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/gui_test_support.h"
#include "tests/support/readings_csv.h"
#include "tests/support/test_locale.h"

using namespace std::chrono_literals;

namespace {

HistoryWindow* FindHistoryWindow() {
    for (wxWindow* window : wxTopLevelWindows) {
        if (auto* history = dynamic_cast<HistoryWindow*>(window)) return history;
    }
    return nullptr;
}

std::size_t Values(const TemperatureRecord& record) {
    std::size_t n = 0;
    for (std::uint64_t i = record.First(); i < record.End(); ++i) n += record.At(i).sample.has_value();
    return n;
}

// Keys typed on the display from a connection of their own, while this
// thread keeps the loop running (the menu runs a loop of its own).
void TypeOnDisplay(const std::vector<const char*>& keys) {
    X11Screen screen;
    for (const char* key : keys) {
        std::this_thread::sleep_for(400ms);
        screen.Key(key);
    }
}

// Where a window is on the display, in the display's pixels (GDK_SCALE=2
// doubles them).
wxRect OnDisplay(const wxWindow& window) {
    const wxRect r = window.GetScreenRect();
    const double scale = window.GetContentScaleFactor();
    return wxRect(wxRound(r.x * scale), wxRound(r.y * scale), wxRound(r.width * scale), wxRound(r.height * scale));
}

// The window as the display shows it.
ScreenImage OnScreen(const X11Screen& screen, const wxWindow& window) {
    const wxRect r = OnDisplay(window);
    return screen.Grab({r.x, r.y, r.width, r.height});
}

bool IsLineColour(std::uint32_t pixel, const wxColour& line) {
    const int r = pixel >> 16 & 0xFF, g = pixel >> 8 & 0xFF, b = pixel & 0xFF;
    return std::abs(r - line.Red()) + std::abs(g - line.Green()) + std::abs(b - line.Blue()) < 60;
}

// Runs of the plot's columns that show the line, left to right.
std::vector<std::pair<int, int>> LineRuns(const ScreenImage& image) {
    const wxColour line = HistoryPlot::LineColour();
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < image.rect.width; ++x) {
        bool drawn = false;
        for (int y = 0; y < image.rect.height && !drawn; ++y) drawn = IsLineColour(image.At(x, y), line);
        if (!drawn) continue;
        if (!runs.empty() && runs.back().second == x - 1) {
            runs.back().second = x;
        } else {
            runs.emplace_back(x, x);
        }
    }
    return runs;
}

// The window as the display shows it, kept as a PNG file.
void KeepScreenshot(const X11Screen& screen, const wxWindow& window, const std::string& what) {
    const char* dir = std::getenv("PELIDROME_SCREENSHOTS");
    if (!dir) return;
    std::string name = RequestedTestLocale().empty() ? "default" : RequestedTestLocale();
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    const ScreenImage image = OnScreen(screen, window);
    std::vector<std::uint8_t> rgb;
    for (std::uint32_t p : image.pixels) {
        rgb.insert(rgb.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                               static_cast<std::uint8_t>(p)});
    }
    const std::filesystem::path file = std::filesystem::path(dir) / ("history-" + what + "-" + name + ".png");
    EXPECT_FALSE(WriteWholeFile(file, EncodePng(image.rect.width, image.rect.height, rgb)));
}

int RunPython(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> all{"-c", script};
    all.insert(all.end(), args.begin(), args.end());
    ChildProcess python("/usr/bin/python3", all);
    const int status = python.Wait(10s);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << python.Stderr();
    return status;
}

class TempDir {
public:
    TempDir() : path_(std::string(std::getenv("XDG_RUNTIME_DIR")) + "/history-" + std::to_string(getpid())) {
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::filesystem::path operator/(const char* name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace

// Run in each of the users' locales (tests/app/CMakeLists.txt).
TEST(HistoryWindowTest, FromTheMenuShowsTheReadingsWithAGapWhereUnplugged) {
    InitTranslations(PELIDROME_TEST_LOCALEDIR);
    DialogCatcher catcher;
    AppRig rig;
    X11Screen screen;
    ASSERT_TRUE(screen.Open());
    rig.board->SetTemperature(24.0);
    TempDir dir;
    bool ended = false;
    const int result = RunModal(*rig.dialog, [&] {
        Click(rig.Get<wxButton>(IDC_CONNECT));
        ASSERT_TRUE(rig.Connected());

        // The context menu's first entry, by the keyboard, as the user opens it.
        const wxRect dialog = OnDisplay(*rig.dialog);
        screen.Click(dialog.x + 3, dialog.y + 3);
        std::thread keys(TypeOnDisplay, std::vector<const char*>{"Menu", "Down", "Return"});
        const bool opened = PumpUntil([] { return FindHistoryWindow() && FindHistoryWindow()->IsShown(); }, 10s);
        keys.join();
        ASSERT_TRUE(opened) << "the menu entry did not open the window";
        HistoryWindow& window = *FindHistoryWindow();
        window.ShowPeriod(HistoryWindow::Period::FiveMinutes);

        const TemperatureRecord& record = rig.dialog->History().Record();
        ASSERT_TRUE(PumpUntil([&] { return Values(record) >= 4; }, 15s)) << "no readings recorded";
        EXPECT_NE(window.Figures().Find("24.0"), wxNOT_FOUND) << window.Figures();

        // Pulled out: a gap for the time it is out (longer than the join limit).
        rig.board->HangUp();
        ASSERT_TRUE(PumpUntil([&] { return rig.Disconnected(); }, 10s));
        PumpFor(6s);
        std::string error;
        ASSERT_TRUE(rig.board->PlugIn(&error)) << error;
        const std::size_t before = Values(record);
        Click(rig.Get<wxButton>(IDC_CONNECT));
        ASSERT_TRUE(rig.Connected());
        ASSERT_TRUE(PumpUntil([&] { return Values(record) >= before + 4; }, 15s));
        PumpFor(300ms);

        // On screen: two stretches of line with room between them.
        const wxRect plot = OnDisplay(*window.Plot());
        const ScreenImage image = screen.Grab({plot.x, plot.y, plot.width, plot.height});
        const auto runs = LineRuns(image);
        ASSERT_EQ(runs.size(), 2u) << "the line is not in two pieces on screen";
        EXPECT_GE(runs[1].first - runs[0].second, 4) << "the gap is not visible";
        KeepScreenshot(screen, window, "gap");

        // The pointer over the second stretch reads its value.
        screen.MovePointer(plot.x + (runs[1].first + runs[1].second) / 2, plot.y + plot.height / 2);
        EXPECT_TRUE(PumpUntil([&] { return window.PointerText().Find("24.0") != wxNOT_FOUND; }, 3s))
            << window.PointerText();
        PumpFor(200ms);
        KeepScreenshot(screen, window, "pointer");

        // The whole record as CSV, read back by Python and by our own reader.
        const auto csv = dir / "history.csv";
        ASSERT_FALSE(window.SaveCsv(csv, true));
        const auto rows = ParseCsv(ReadFile(csv.string()));
        ASSERT_EQ(rows.size(), record.Size());
        std::size_t gaps = 0;
        for (const CsvRow& row : rows) {
            if (row.celsius.empty()) {
                EXPECT_EQ(row.sample, "");
                ++gaps;
            } else {
                EXPECT_EQ(row.celsius, "24.0");
            }
        }
        EXPECT_GE(gaps, 1u) << "no empty row for the pulled cable";
        RunPython(
            "import csv, sys\n"
            "rows = list(csv.DictReader(open(sys.argv[1], newline='')))\n"
            "assert len(rows) == int(sys.argv[2]), len(rows)\n"
            "assert any(r['celsius'] == '' and r['sample'] == '' for r in rows)\n"
            "for r in rows:\n"
            "    if r['celsius']: assert abs(float(r['celsius']) - 24.0) < 0.05 and int(r['sample']) > 0\n",
            {csv.string(), std::to_string(record.Size())});

        // The plot as PNG, the picture shown, read back by another decoder.
        const auto png = dir / "history.png";
        ASSERT_FALSE(window.SavePng(png));
        const wxSize pixels = window.Plot()->GetClientSize() * window.Plot()->GetContentScaleFactor();
        RunPython(
            "import struct, sys, zlib\n"
            "data = open(sys.argv[1], 'rb').read()\n"
            "w, h = struct.unpack('>II', data[16:24])\n"
            "assert (w, h) == (int(sys.argv[2]), int(sys.argv[3])), (w, h)\n"
            "at, idat = 8, b''\n"
            "while at < len(data):\n"
            "    n, kind = struct.unpack('>I4s', data[at:at + 8])\n"
            "    if kind == b'IDAT': idat += data[at + 8:at + 8 + n]\n"
            "    at += 12 + n\n"
            "raw = zlib.decompress(idat)\n"
            "assert len(raw) == h * (1 + 3 * w)\n",
            {png.string(), std::to_string(pixels.x), std::to_string(pixels.y)});
        if (const char* shots = std::getenv("PELIDROME_SCREENSHOTS")) {
            std::filesystem::copy_file(png, std::filesystem::path(shots) / "history-plot-saved.png",
                                       std::filesystem::copy_options::overwrite_existing);
        }

        // Esc closes it, which hides it, and the dialog stays; the record
        // goes on; the entry shows the same window again.
        screen.Click(plot.x + 5, plot.y + 5);
        screen.Key("Escape");
        EXPECT_TRUE(PumpUntil([&] { return !window.IsShown(); }, 3s)) << "Esc did not close the window";
        EXPECT_TRUE(rig.dialog->IsModal());
        const std::size_t hidden = record.Size();
        ASSERT_TRUE(PumpUntil([&] { return record.Size() > hidden; }, 5s)) << "hiding stopped the record";
        wxCommandEvent entry(wxEVT_MENU, IDM_HISTORY);
        rig.dialog->GetEventHandler()->ProcessEvent(entry);
        EXPECT_EQ(FindHistoryWindow(), &window);
        EXPECT_TRUE(window.IsShown());

        // Beside it, the dialog's keys are the dialog's: Esc ends it.
        const wxRect exit = OnDisplay(*rig.dialog->FindWindow(IDCANCEL));
        screen.MovePointer(exit.x + 2, exit.y + 2);
        rig.dialog->Raise();
        rig.dialog->FindWindow(IDC_PO4)->SetFocus();
        PumpFor(300ms);
        screen.Key("Escape");
        PumpUntil([&] { return !rig.dialog->IsModal(); }, 3s);
        ended = !rig.dialog->IsModal();
    });
    EXPECT_TRUE(ended) << "Esc did not end the dialog";
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_TRUE(catcher.messages.empty()) << catcher.messages.front().text;
}

TEST(HistoryWindowTest, LogAppendsEachReadingAndAFullDiskLosesNothing) {
    DialogCatcher catcher;
    AppRig rig;
    rig.board->SetTemperature(21.5);
    TempDir dir;
    RunModal(*rig.dialog, [&] {
        Click(rig.Get<wxButton>(IDC_CONNECT));
        ASSERT_TRUE(rig.Connected());
        wxCommandEvent entry(wxEVT_MENU, IDM_HISTORY);
        rig.dialog->GetEventHandler()->ProcessEvent(entry);
        HistoryWindow* window = FindHistoryWindow();
        ASSERT_TRUE(window);
        const TemperatureRecord& record = rig.dialog->History().Record();

        // A log with rows already: appended to, no second header.
        const auto log = dir / "log.csv";
        ASSERT_FALSE(WriteWholeFile(log, "time,celsius,sample\n2026-01-01T00:00:00.000+00:00,20.0,30000\n"));
        ASSERT_FALSE(window->StartLog(log));
        EXPECT_TRUE(window->Logging());
        const std::size_t from = record.End();
        ASSERT_TRUE(PumpUntil([&] { return record.End() >= from + 3; }, 10s));
        window->StopLog();
        const auto rows = ParseCsv(ReadFile(log.string()));
        ASSERT_EQ(rows.size(), 1 + record.End() - from);
        for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i].celsius, "21.5") << i;

        // A full disk from the start: told at once, no log.
        ASSERT_TRUE(window->StartLog("/dev/full"));
        EXPECT_FALSE(window->Logging());
        ASSERT_EQ(catcher.messages.size(), 1u);
        EXPECT_NE(catcher.messages[0].text.Find("/dev/full"), wxNOT_FOUND) << catcher.messages[0].text;

        // The disk fills while logging (the file may grow no further): told
        // once, after the tick, the log stops, the record goes on.
        const auto second = dir / "second.csv";
        ASSERT_FALSE(window->StartLog(second));
        const std::size_t started = record.End();
        ASSERT_TRUE(PumpUntil([&] { return record.End() > started; }, 10s));
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        const rlimit full{static_cast<rlim_t>(std::filesystem::file_size(second)) + 10, limit.rlim_max};
        const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &full);
        const std::size_t atFailure = record.End();
        const bool stopped = PumpUntil([&] { return !window->Logging(); }, 10s);
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, oldHandler);
        ASSERT_TRUE(stopped) << "the failed write went unnoticed";
        EXPECT_TRUE(PumpUntil([&] { return catcher.messages.size() == 2; }, 5s)) << "no message";
        EXPECT_NE(window->LogState().Find("second.csv"), wxNOT_FOUND) << window->LogState();
        ASSERT_TRUE(PumpUntil([&] { return record.End() >= atFailure + 3; }, 10s)) << "the record stopped";
        EXPECT_EQ(catcher.messages.size(), 2u) << "told more than once";
        // Nothing lost from memory: every reading since is there, and saves.
        const auto rescue = dir / "rescue.csv";
        ASSERT_FALSE(window->SaveCsv(rescue, true));
        EXPECT_EQ(ParseCsv(ReadFile(rescue.string())).size(), record.Size());
    });
}

// The view over a record of its own: following, paused, the periods, the
// scale, and a picture drawn again only for a change.
TEST(HistoryWindowTest, ViewFollowsPausesAndScales) {
    TemperatureRecord record(10'000);
    HistoryWindow* window = new HistoryWindow(nullptr, record);
    window->Show();
    PumpFor(200ms);
    constexpr std::int64_t wall = 1'798'000'000'000;
    std::int64_t steady = 1'000'000;
    auto feed = [&](int n, double celsius) {
        for (int i = 0; i < n; ++i, steady += 1000) {
            // 0.1 degrees of noise: one sample step is far less.
            const double c = celsius + (i % 2) * 0.1;
            std::uint32_t low = 1, high = 65535;
            while (low < high) {
                const std::uint32_t mid = (low + high) / 2;
                (TemperatureFromAdc(mid) > c ? low = mid + 1 : high = mid);
            }
            record.Add({steady, wall + steady}, static_cast<std::uint16_t>(low));
            window->OnReading();
        }
    };
    feed(600, 20.0);
    const PlotView& view = window->Plot()->View();

    struct Case {
        const char* name;
        HistoryWindow::Period period;
        std::int64_t length;  // 0: from the first reading
    };
    const Case cases[] = {{"5 minutes", HistoryWindow::Period::FiveMinutes, 300'000},
                          {"an hour", HistoryWindow::Period::Hour, 3'600'000},
                          {"a day", HistoryWindow::Period::Day, 86'400'000},
                          {"all", HistoryWindow::Period::All, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->ShowPeriod(c.period);
        EXPECT_EQ(view.toSteadyMs, steady - 1000) << "does not end at the newest reading";
        EXPECT_EQ(view.fromSteadyMs, c.length ? view.toSteadyMs - c.length : 1'000'000);
        EXPECT_EQ(view.wallMinusSteadyMs, wall);
    }
    // Noise of 0.1 degrees is not blown up: at least a degree shown.
    EXPECT_GE(view.values.high - view.values.low, 1.0);
    EXPECT_LE(view.values.low, 20.0);
    EXPECT_GE(view.values.high, 20.1);

    // Paused: the view and its figures stay, the record goes on, nothing is drawn again.
    window->ShowPeriod(HistoryWindow::Period::FiveMinutes);
    window->SetPaused(true);
    PumpFor(200ms);
    const PlotView paused = view;
    const wxString figures = window->Figures();
    const unsigned renders = window->Plot()->Renders();
    feed(30, 25.0);
    PumpFor(200ms);
    EXPECT_EQ(record.Size(), 630u);
    EXPECT_EQ(view.toSteadyMs, paused.toSteadyMs);
    EXPECT_EQ(window->Figures(), figures);
    EXPECT_EQ(window->Plot()->Renders(), renders) << "drawn again while nothing it shows changed";
    // Following again: the newest readings, with the scale taking them in.
    window->SetPaused(false);
    PumpFor(200ms);
    EXPECT_EQ(view.toSteadyMs, steady - 1000);
    EXPECT_GE(view.values.high, 25.1);
    EXPECT_NE(window->Figures().Find("25.1"), wxNOT_FOUND) << window->Figures();
    EXPECT_GT(window->Plot()->Renders(), renders);

    // Fixed limits hold whatever comes; given the wrong way round, they are turned.
    window->SetFixedScale(ValueSpan{30, 10});
    feed(5, 40.0);
    EXPECT_EQ(view.values.low, 10);
    EXPECT_EQ(view.values.high, 30);
    window->SetFixedScale(std::nullopt);
    EXPECT_GE(view.values.high, 40.1);
    window->Destroy();
    PumpFor(100ms);
}
