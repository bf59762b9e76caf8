// A month of readings in a few seconds: 45 simulated days at one reading a
// second (a daily swing with noise, a failed reading every hour, ten minutes
// unplugged every day) fed to the record and to a shown history window.
// Memory must stay flat once the record is at its cap, and the cost of a
// reading and of a paint must not grow with the history: paint time with 30
// days of history within 1.2 times the paint time with one hour, for every
// period the window offers.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/image.h>

#include "app/history_plot.h"
#include "app/history_window.h"
#include "board/wire/thermistor.h"
#include "readings/temperature_record.h"
#include "tests/support/xvfb_server.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTargetRatio = 1.2;
constexpr std::int64_t kWallStart = 1'798'000'000'000;
constexpr std::int64_t kHourMs = 3'600'000, kDayMs = 24 * kHourMs;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Resident memory of this process, in MiB.
double ResidentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

std::uint16_t SampleFor(double celsius) {
    std::uint32_t low = 1, high = 65535;
    while (low < high) {
        const std::uint32_t mid = (low + high) / 2;
        if (TemperatureFromAdc(mid) > celsius) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return static_cast<std::uint16_t>(low);
}

class Feeder {
public:
    Feeder(TemperatureRecord& record, HistoryWindow& window) : record_(record), window_(window) {
        for (int tenths = -100; tenths <= 500; ++tenths) samples_[tenths] = SampleFor(tenths / 10.0);
    }

    // Readings up to steady time `untilMs`; the mean time a reading took, in microseconds.
    double FeedUntil(std::int64_t untilMs) {
        const auto start = Clock::now();
        std::size_t fed = 0;
        while (steadyMs_ < untilMs) {
            const std::int64_t ofDay = steadyMs_ % kDayMs;
            // Ten minutes a day unplugged: no readings, then a new connection.
            if (ofDay >= 3 * kHourMs && ofDay < 3 * kHourMs + 600'000) {
                steadyMs_ += 1000;
                continue;
            }
            const bool failed = steadyMs_ % kHourMs == 1'234'000;
            const double celsius = 22 + 4 * std::sin(2 * M_PI * static_cast<double>(ofDay) / kDayMs) + noise_(random_);
            const int tenths = std::clamp(static_cast<int>(std::lround(celsius * 10)), -100, 500);
            record_.Add({steadyMs_, kWallStart + steadyMs_},
                        failed ? std::nullopt : std::optional<std::uint16_t>(samples_[tenths]));
            window_.OnReading();
            steadyMs_ += 1000;
            ++fed;
        }
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        return fed ? us / static_cast<double>(fed) : 0;
    }

private:
    TemperatureRecord& record_;
    HistoryWindow& window_;
    std::map<int, std::uint16_t> samples_;
    std::mt19937 random_{1};
    std::normal_distribution<double> noise_{0, 0.15};
    std::int64_t steadyMs_ = 0;
};

// One paint of a plot with its picture drawn anew (what a new reading or a
// change of view costs), in milliseconds: the picture as the paint handler
// draws it, then the paint itself.
double PaintOnce(HistoryPlot& plot) {
    const auto start = Clock::now();
    plot.Invalidate();
    plot.Picture();
    plot.Update();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The least of many paints (which the other programs on a shared machine
// add nothing to) and the median.
struct PaintTime {
    double least = 0, median = 0;
};

PaintTime Summary(const std::vector<double>& times) {
    return {*std::min_element(times.begin(), times.end()), Median(times)};
}

// Two plots painted in turn, each first every other time, so that whatever
// else the machine does falls on both alike.
std::pair<PaintTime, PaintTime> PaintInTurn(HistoryPlot& a, HistoryPlot& b) {
    std::vector<double> ta, tb;
    for (int i = 0; i < 61; ++i) {
        if (i % 2) {
            ta.push_back(PaintOnce(a));
            tb.push_back(PaintOnce(b));
        } else {
            tb.push_back(PaintOnce(b));
            ta.push_back(PaintOnce(a));
        }
    }
    return {Summary(ta), Summary(tb)};
}

int g_status = 0;

struct Shown {
    std::unique_ptr<TemperatureRecord> record = std::make_unique<TemperatureRecord>();
    HistoryWindow* window = nullptr;
    std::unique_ptr<Feeder> feeder;

    explicit Shown(int y) {
        window = new HistoryWindow(nullptr, *record);
        window->SetClientSize(wxSize(900, 420));
        window->Move(0, y);
        window->Show();
        // Mapped and drawn once before anything is measured.
        for (const auto until = Clock::now() + std::chrono::seconds(2);
             Clock::now() < until && window->Plot()->Renders() == 0;) {
            wxTheApp->Yield();
        }
        feeder = std::make_unique<Feeder>(*record, *window);
    }
};

void Run() {
    const double baseline = ResidentMiB();
    Shown month(0);
    const std::vector<std::pair<const char*, HistoryWindow::Period>> periods{
        {"5 min", HistoryWindow::Period::FiveMinutes},
        {"1 h", HistoryWindow::Period::Hour},
        {"24 h", HistoryWindow::Period::Day},
        {"all", HistoryWindow::Period::All}};
    const TemperatureRecord& record = *month.record;
    std::printf("plot %dx%d px; record capacity %zu readings, %.1f MiB when full\n",
                month.window->Plot()->GetClientSize().x, month.window->Plot()->GetClientSize().y, record.Capacity(),
                static_cast<double>(record.BytesAtCapacity()) / (1 << 20));
    std::printf("%-9s %10s %12s %12s %13s\n", "history", "readings", "record MiB", "RSS +MiB", "us/reading");
    const std::vector<std::pair<const char*, std::int64_t>> points{
        {"1 h", kHourMs},        {"1 day", kDayMs},        {"7 days", 7 * kDayMs}, {"30 days", 30 * kDayMs},
        {"31 days", 31 * kDayMs}, {"38 days", 38 * kDayMs}, {"45 days", 45 * kDayMs}};
    std::vector<double> memoryAfterCap;
    for (const auto& [label, until] : points) {
        const double perReading = month.feeder->FeedUntil(until);
        wxTheApp->Yield();
        const double rss = ResidentMiB() - baseline;
        std::printf("%-9s %10zu %12.1f %12.1f %13.2f\n", label, record.Size(),
                    static_cast<double>(record.BytesAllocated()) / (1 << 20), rss, perReading);
        std::fflush(stdout);
        if (until > 31 * kDayMs) memoryAfterCap.push_back(rss);
        if (until != 30 * kDayMs) continue;

        // The paints at 30 days against a window with an hour of the same
        // readings (with a day of them for the 24 h view, which an hour
        // leaves nearly empty), in turn.
        Shown hour(480), day(480);
        hour.feeder->FeedUntil(kHourMs);
        day.feeder->FeedUntil(kDayMs);
        day.window->Hide();
        std::printf("paint (ms, least/median)     at 30 days     at the shorter history\n");
        for (const auto& [name, period] : periods) {
            Shown& shorter = period == HistoryWindow::Period::Day ? day : hour;
            hour.window->Show(&shorter == &hour);
            day.window->Show(&shorter == &day);
            wxTheApp->Yield();
            month.window->ShowPeriod(period);
            shorter.window->ShowPeriod(period);
            const auto [atMonth, atShorter] = PaintInTurn(*month.window->Plot(), *shorter.window->Plot());
            const double ratio = atMonth.least / atShorter.least;
            const bool ok = ratio <= kTargetRatio;
            std::printf("  %-5s  %6.2f/%6.2f   %6.2f/%6.2f at %-6s  ratio %.2f (medians %.2f), target <= %.1f %s\n",
                        name, atMonth.least, atMonth.median, atShorter.least, atShorter.median,
                        &shorter == &hour ? "1 h" : "1 day", ratio, atMonth.median / atShorter.median, kTargetRatio,
                        ok ? "ok" : "OVER");
            if (!ok) g_status = 1;
        }
        std::fflush(stdout);
        // PELIDROME_SCREENSHOTS=dir keeps the month as the window draws it.
        if (const char* dir = std::getenv("PELIDROME_SCREENSHOTS")) {
            month.window->ShowPeriod(HistoryWindow::Period::All);
            month.window->SavePng(std::filesystem::path(dir) / "history-30-days.png");
        }
        hour.window->Destroy();
        day.window->Destroy();
        wxTheApp->Yield();
    }
    const double growth = memoryAfterCap.back() - memoryAfterCap.front();
    std::printf("memory past the cap (38 -> 45 days): %+.1f MiB; record at its cap: %.1f MiB of %.1f MiB stated %s\n",
                growth, static_cast<double>(record.BytesAllocated()) / (1 << 20),
                static_cast<double>(record.BytesAtCapacity()) / (1 << 20),
                record.BytesAllocated() == record.BytesAtCapacity() && growth < 2 ? "ok" : "GROWING");
    if (record.BytesAllocated() != record.BytesAtCapacity() || growth >= 2) g_status = 1;
    month.window->Destroy();
}

class BenchApp : public wxApp {
public:
    bool OnInit() override {
        Run();
        return false;
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) {
    // A display of its own, so that nothing else on screen is painted meanwhile.
    const XvfbServer xvfb = StartXvfb("1280x1024x24", -1);
    if (xvfb.display.empty()) {
        std::fprintf(stderr, "history_bench: no Xvfb\n");
        return 2;
    }
    setenv("DISPLAY", xvfb.display.c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    wxEntry(argc, argv);
    kill(xvfb.pid, SIGTERM);
    return g_status;
}
