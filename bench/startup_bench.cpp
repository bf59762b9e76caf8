// The program's start-up against a minimal wxWidgets dialog's, side by side
// on one private Xvfb, in alternating order: the time from exec to the
// dialog's first paint, the resident memory after it, and whether the SVG
// loader (librsvg, libxml2) was mapped.
//
// The first paint is the first time the mapped window shows more than one
// colour: the X server reports every drawing into it (DAMAGE), and GTK
// draws a whole frame at once.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/xvfb_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The longest wait for a first paint. A program that shows nothing by then gives no sample, and
// main ends the benchmark with status 1.
constexpr auto kPaintTimeout = 30s;
// What a program still does right after its first frame (idle handlers,
// a second frame) is part of what it costs.
constexpr auto kSettle = 300ms;
// Both targets are multiples of the minimal dialog's median, not absolute figures. They are
// printed beside the measured ratios and do not change the exit status.
constexpr double kRssTarget = 1.1;
constexpr double kStartTarget = 1.2;

struct Program {
    const char* name;
    const char* path;
};

struct Sample {
    double startMs = 0;
    long rssKb = 0;
    bool rsvg = false;
    bool xml2 = false;
};

int IgnoreXError(Display*, XErrorEvent*) { return 0; }  // a window gone before we looked

// Takes a copy because sorting reorders it. The list must not be empty; main keeps to that by
// doing at least one run and reporting only when every run gave a sample. Nine values give
// values[4]; 10, 20, 30, 40 give (20 + 30) / 2 = 25.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

long RssKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The number starts after the six characters of the label; strtol skips the blanks and
        // stops at the unit, so "VmRSS:   51200 kB" gives 51200.
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Looks for the text anywhere in a mapping's line, so a path with a version suffix matches too. A
// process whose maps cannot be read counts as not having the library.
bool Maps(pid_t pid, const char* library) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(library) != std::string::npos) return true;
    }
    return false;
}

// Watches the root window for new top-level windows and times one child program at a time. The
// display stays the caller's to close, and must outlive the last Measure.
class PaintWatch {
public:
    explicit PaintWatch(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
        // Xlib's default handler ends the process on an error such as BadWindow, which a closing
        // program can cause at any moment. The handler is set for the whole process, not just this
        // display.
        XSetErrorHandler(IgnoreXError);
        int error = 0;
        damageOk_ = XDamageQueryExtension(display_, &damageEvent_, &error);
        pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
        // Reports creation and mapping of the root's direct children. The XSync makes sure the
        // server has taken the selection before the first child starts, or its window could be
        // missed.
        XSelectInput(display_, root_, SubstructureNotifyMask);
        XSync(display_, False);
    }

    bool DamageOk() const { return damageOk_; }

    // Runs program until its first paint; then measures and ends it.
    std::optional<Sample> Measure(const Program& program, const std::string& displayName) {
        // Events left by the previous program would otherwise put its windows into this run's map.
        Drain();
        // Taken before the fork, so the fork and the exec are part of the start-up time.
        const auto start = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            setenv("DISPLAY", displayName.c_str(), 1);
            execl(program.path, program.path, static_cast<char*>(nullptr));
            // Reached only when exec fails. _exit leaves the stdio buffers and exit handlers
            // inherited from the parent alone.
            _exit(127);
        }
        const bool painted = WaitForPaint(pid, start);
        // Taken before the settling pause, which therefore counts towards the memory figure but
        // not the start-up time.
        const auto paintedAt = Clock::now();
        std::optional<Sample> sample;
        if (painted) {
            std::this_thread::sleep_for(kSettle);
            // Read while the child still runs: its /proc entries lose these figures once it has
            // ended.
            sample = Sample{std::chrono::duration<double, std::milli>(paintedAt - start).count(), RssKb(pid),
                            Maps(pid, "/librsvg"), Maps(pid, "/libxml2")};
        }
        End(pid);
        windows_.clear();
        return sample;
    }

private:
    void Drain() {
        // Waits until the server has handled all earlier requests, so the events they caused are
        // already queued for the loop below.
        XSync(display_, False);
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }

    // Asks politely first: 200 waits of 10 ms give the program about 2 s to close before SIGKILL.
    // The blocking waitpid then collects it.
    static void End(pid_t pid) {
        kill(pid, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) return;
            std::this_thread::sleep_for(10ms);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }

    bool OwnedBy(Window window, pid_t pid) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool read = XGetWindowProperty(display_, window, pidAtom_, 0, 1, False, XA_CARDINAL, &type, &format,
                                             &count, &after, &data) == Success;
        // Xlib hands over 32-bit items as an array of longs, even where a long has 64 bits, hence
        // the cast to unsigned long. A window without the property comes back with format 0 and is
        // not owned.
        const bool owned = read && data != nullptr && format == 32 && count == 1 &&
                           static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
        if (data) XFree(data);
        return owned;
    }

    // Mapped, the child's, and drawn: more than one colour in it.
    bool Painted(Window window, pid_t pid) {
        XWindowAttributes attributes;
        // XGetImage needs a viewable window, and the size to read comes from these attributes.
        if (!XGetWindowAttributes(display_, window, &attributes) || attributes.map_state != IsViewable) return false;
        if (!OwnedBy(window, pid)) return false;
        XImage* image =
            XGetImage(display_, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (!image) return false;
        // Every pixel is compared with the top left one, so a window filled with a single
        // background colour is not yet painted. Both loops stop at the first difference.
        const unsigned long first = XGetPixel(image, 0, 0);
        bool varied = false;
        for (int y = 0; y < image->height && !varied; ++y) {
            for (int x = 0; x < image->width && !varied; ++x) varied = XGetPixel(image, x, y) != first;
        }
        XDestroyImage(image);
        return varied;
    }

    bool WaitForPaint(pid_t pid, Clock::time_point start) {
        const int fd = ConnectionNumber(display_);
        while (Clock::now() - start < kPaintTimeout) {
            // A program that exits before painting, for instance with 127 after a failed exec,
            // ends the wait at once rather than after the full time-out.
            if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
            bool look = false;
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == CreateNotify && event.xcreatewindow.parent == root_) {
                    // Before anything can be drawn into it.
                    const Window window = event.xcreatewindow.window;
                    windows_[window] = XDamageCreate(display_, window, XDamageReportNonEmpty);
                } else if (event.type == damageEvent_ + XDamageNotify) {
                    // Extension events have no member in the XEvent union, but its padding has
                    // room for them, so the event is read through a cast.
                    const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
                    // With XDamageReportNonEmpty the server reports again only after the damage
                    // has been emptied; without this, later drawings would go unnoticed.
                    XDamageSubtract(display_, damage.damage, None, None);
                    look = true;
                } else if (event.type == MapNotify) {
                    look = true;
                }
            }
            // Also on a quiet spell: a drawing into a child window is
            // reported on that window only.
            pollfd ready{fd, POLLIN, 0};
            // After a damage or map event the windows are checked at once. Otherwise new events
            // within 20 ms go back to be read first, and 20 quiet milliseconds lead to a check
            // anyway.
            if (!look && poll(&ready, 1, 20) > 0) continue;
            for (const auto& [window, damage] : windows_) {
                if (Painted(window, pid)) return true;
            }
        }
        return false;
    }

    Display* display_;
    Window root_;
    bool damageOk_ = false;
    // The server assigns extension event numbers at run time; this is the base to which
    // XDamageNotify is added.
    int damageEvent_ = 0;
    Atom pidAtom_ = None;
    // Top-level windows created during the current run, whoever owns them; Painted picks out the
    // child's. WaitForPaint fills the map and Measure empties it.
    std::map<Window, Damage> windows_;
};

void Report(const char* what, const std::vector<Sample>& samples) {
    std::vector<double> start, rss;
    int rsvg = 0, xml2 = 0;
    for (const Sample& s : samples) {
        start.push_back(s.startMs);
        rss.push_back(static_cast<double>(s.rssKb));
        // Each flag adds 0 or 1, so the table shows in how many of the runs the library was
        // mapped, such as 0/9.
        rsvg += s.rsvg;
        xml2 += s.xml2;
    }
    std::printf("%-20s %10.1f %14.1f %8d/%zu %8d/%zu\n", what, Median(start), Median(rss) / 1024, rsvg,
                samples.size(), xml2, samples.size());
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 9;
    const char* program = PELIDROME_EXE;  // another build's, to compare one with another
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            // Text that is no number reads as 0 and is raised to 1, so the medians have at least
            // one sample. An option without its value falls through to the usage message.
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc) {
            program = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] [--program PELIDROME]\n", argv[0]);
            return 2;
        }
    }
    // Without a session bus the accessibility bridge only adds its time-out.
    setenv("NO_AT_BRIDGE", "1", 1);

    const XvfbServer server = StartXvfb("1280x1024x24", -1);
    if (server.display.empty()) {
        std::fprintf(stderr, "startup_bench: Xvfb did not start\n");
        return 1;
    }
    Display* display = XOpenDisplay(server.display.c_str());
    // From here on failures set the status instead of returning, so that the X server is still
    // stopped at the end.
    int status = 0;
    if (!display) {
        std::fprintf(stderr, "startup_bench: cannot open display %s\n", server.display.c_str());
        status = 1;
    } else {
        PaintWatch watch(display);
        if (!watch.DamageOk()) {
            std::fprintf(stderr, "startup_bench: the X server has no DAMAGE extension\n");
            status = 1;
        }
        const Program minimal{"minimal wx dialog", MINIMAL_DIALOG_EXE};
        const Program ours{"Pelidrome", program};
        // The first GTK program on a display loads OpenGL to choose its
        // visuals and leaves what it found on the root window: one run of
        // each first, not counted.
        for (const Program* warm : {&minimal, &ours}) {
            if (status == 0 && !watch.Measure(*warm, server.display)) {
                std::fprintf(stderr, "startup_bench: %s showed no painted window\n", warm->name);
                status = 1;
            }
        }
        std::vector<Sample> minimalSamples, ourSamples;
        for (int run = 0; run < runs && status == 0; ++run) {
            // Alternating order, so neither always starts with warm caches.
            const bool minimalFirst = run % 2 == 0;
            // Run 0 starts with the minimal dialog, run 1 with the program, and so on; an odd
            // number of runs gives the minimal dialog one more first turn.
            for (const Program* each : {minimalFirst ? &minimal : &ours, minimalFirst ? &ours : &minimal}) {
                const auto sample = watch.Measure(*each, server.display);
                if (!sample) {
                    std::fprintf(stderr, "startup_bench: %s showed no painted window\n", each->name);
                    status = 1;
                    // Leaves only the inner loop; the status check in the outer loop's condition
                    // ends the rest.
                    break;
                }
                (each == &ours ? ourSamples : minimalSamples).push_back(*sample);
            }
        }
        if (status == 0) {
            std::printf("start-up to the first paint and RSS after it, median of %d runs each\n", runs);
            std::printf("%-20s %10s %14s %10s %10s\n", "", "start-up ms", "RSS MB", "librsvg", "libxml2");
            Report(minimal.name, minimalSamples);
            Report(ours.name, ourSamples);
            // The field is a pointer to member, so one lambda serves both the double startMs and
            // the long rssKb.
            auto medianOf = [](const std::vector<Sample>& samples, auto field) {
                std::vector<double> v;
                for (const Sample& s : samples) v.push_back(static_cast<double>(s.*field));
                return Median(v);
            };
            const double startRatio =
                medianOf(ourSamples, &Sample::startMs) / medianOf(minimalSamples, &Sample::startMs);
            const double rssRatio = medianOf(ourSamples, &Sample::rssKb) / medianOf(minimalSamples, &Sample::rssKb);
            std::printf("%-20s %9.2fx %13.2fx   (targets: start-up <= %.1fx, RSS <= %.1fx)\n", "ratio", startRatio,
                        rssRatio, kStartTarget, kRssTarget);
        }
        XCloseDisplay(display);
    }
    // The server is a child of this process, so it is waited for as well as ended.
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    return status;
}
