// pelidrome-board: the virtual board on a pseudo-terminal, registered as COMn
// so that the program finds it under its default port name.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "board/wire/com_name.h"
#include "board/wire/port_directory.h"
#include "res/translation.h"
#include "res/version.h"
#include "sim/board_model.h"
#include "sim/fault_spec.h"
#include "sim/lcd_charset.h"
#include "sim/virtual_board.h"
#include "sim/view/geometry.h"
#include "sim/window/board_display.h"
#include "sim/window/run_window.h"

namespace {

int signalPipe[2] = {-1, -1};

std::string FormatCelsius(double celsius) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", celsius);
    return text;
}

void OnSignal(int signo) {
    const int saved = errno;
    const char c = static_cast<char>(signo);
    [[maybe_unused]] ssize_t n = write(signalPipe[1], &c, 1);
    errno = saved;
}

constexpr const char* kUsage =
    TrMark(
        "Usage: pelidrome-board [OPTION]...\n"
        "The I/O board on a pseudo-terminal, registered as COMn for the program.\n"
        "\n"
        "  --port COMn        register as COMn (default: the first free of COM1 to COM9)\n"
        "  --temperature C    what the thermistor reads, -80 to 200 degrees Celsius (25)\n"
        "  --pace             answer no faster than the configured speed's wire time\n"
        "  --reply-latency MS hold every reply MS milliseconds, 0 to 1000, as a USB adapter's\n"
        "                     latency timer does (FTDI's default: 16)\n"
        "  --trace            print every byte in both directions with its time\n"
        "  --fault FAULT      script a fault for one received byte (repeatable)\n"
        "  --mode MODE        standing behaviour: normal, silent, reject, repeat\n"
        "  --headless         no window: report changes on standard output\n"
        "  --geometry WxH+X+Y outer size and place of the board window (either half optional)\n"
        "  --help             show this text\n"
        "  --version          show the version\n"
        "\n"
        "Headless, a line \"t C\" on standard input sets the temperature.\n"
        "\n"
        "Faults (N = received byte, counted from 0, re-sends included; hex bytes):\n"
        "  silence@N          no reply to byte N or any later one\n"
        "  reject@N           reply F1, byte not executed\n"
        "  repeat@N[xK]       reply FE to byte N and the K-1 after it\n"
        "  garbage@N[=HH]     reply HH (default 00), byte not executed\n"
        "  late@N:MS[ms]      the normal reply, MS milliseconds later (up to an hour)\n"
        "  shortadc@N         byte N is an ADC channel: FA and the low data byte only\n"
        "  hangup@N           close the line on byte N\n"
        "  unasked@N=HH,...   after the reply to byte N, also send these bytes\n");

struct Args {
    int port = 0;
    sim::VirtualBoard::Options options;
    bool trace = false;
    std::vector<sim::Fault> faults;
    sim::Mode mode = sim::Mode::Normal;
    bool headless = false;
    std::optional<sim::WindowGeometry> geometry;
};

// Far more than a command needs; a longer line is refused, not buffered.
constexpr std::size_t kMaxInputLine = 1024;

std::string TemperatureRange() {
    return TrFormat("the thermistor and the ADC carry {0} to {1} °C only",
                    {FormatCelsius(sim::kLowestTemperature), FormatCelsius(sim::kHighestTemperature)});
}

[[noreturn]] void Usage(const std::string& problem) {
    std::fprintf(stderr, "pelidrome-board: %s\n\n%s", problem.c_str(), Tr(kUsage));
    std::exit(2);
}

// "COMn" or just n.
int PortNumber(std::string_view text) {
    return ComPortNumber(text.substr(0, 3) == "COM" ? std::string(text) : "COM" + std::string(text));
}

Args Parse(int argc, char** argv) {
    Args a;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&]() -> std::string_view {
            if (i + 1 >= argc) Usage(TrFormat("{0} needs a value", {arg}));
            return argv[++i];
        };
        if (arg == "--help") {
            std::fputs(Tr(kUsage), stdout);
            std::exit(0);
        } else if (arg == "--version") {
            std::puts("pelidrome-board " PELIDROME_VERSION_STRING);
            std::exit(0);
        } else if (arg == "--port") {
            const auto v = value();
            a.port = PortNumber(v);
            if (a.port == 0) Usage(TrFormat("--port wants COMn with n from 1, not \"{0}\"", {v}));
        } else if (arg == "--temperature") {
            const std::string v(value());
            char* end = nullptr;
            a.options.temperature = std::strtod(v.c_str(), &end);
            if (v.empty() || *end != '\0') Usage(TrFormat("--temperature wants a number, not \"{0}\"", {v}));
            if (!sim::TemperatureInRange(a.options.temperature)) Usage("--temperature " + v + ": " + TemperatureRange());
        } else if (arg == "--pace") {
            a.options.pacing = true;
        } else if (arg == "--reply-latency") {
            const std::string v(value());
            char* end = nullptr;
            const long ms = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || ms < 0 || ms > 1000)
                Usage(TrFormat("--reply-latency wants milliseconds from 0 to 1000, not \"{0}\"", {v}));
            a.options.replyLatency = std::chrono::milliseconds(ms);
        } else if (arg == "--trace") {
            a.trace = true;
        } else if (arg == "--fault") {
            std::string error;
            auto f = sim::ParseFault(value(), &error);
            if (!f) Usage(error);
            a.faults.push_back(*f);
        } else if (arg == "--mode") {
            const auto v = value();
            auto m = sim::ParseMode(v);
            if (!m) Usage(TrFormat("--mode wants normal, silent, reject or repeat, not \"{0}\"", {v}));
            a.mode = *m;
        } else if (arg == "--headless") {
            a.headless = true;
        } else if (arg == "--geometry") {
            const auto v = value();
            a.geometry = sim::ParseGeometry(v);
            if (!a.geometry) Usage(TrFormat("--geometry wants WIDTHxHEIGHT, +X+Y or both, not \"{0}\"", {v}));
        } else {
            Usage(TrFormat("unknown option \"{0}\"", {arg}));
        }
    }
    return a;
}

void PrintLcd(const sim::BoardState& s) {
    std::printf("LCD%s: [%s]\n     [%s]\n", s.displayOn ? "" : " (display off)", sim::LcdTextUtf8(s.line1).c_str(),
                sim::LcdTextUtf8(s.line2).c_str());
}

void PrintOutputs(const sim::BoardState& s) {
    std::string lit;
    for (int pin = 4; pin <= 7; ++pin)
        if (sim::PinLit(s.outputs, pin)) lit += " PO" + std::to_string(pin);
    std::printf("Outputs 0x%02X: %s\n", s.outputs, lit.empty() ? "none lit" : ("lit" + lit).c_str());
}

void PrintTemperature(const sim::BoardState& s) {
    std::printf("Temperature %.1f °C (ADC sample %u)\n", s.temperature, s.sample);
}

void PrintTrace(const std::vector<sim::TraceEntry>& entries, std::chrono::steady_clock::time_point start) {
    for (const auto& e : entries) {
        const double t = std::chrono::duration<double>(e.time - start).count();
        const bool in = e.direction == sim::TraceEntry::Direction::FromProgram;
        std::printf("%12.6f %s %02X\n", t, in ? "PC -> board" : "board -> PC", e.byte);
    }
}

void Command(sim::VirtualBoard& board, const std::string& line) {
    double celsius = 0;
    char tail = 0;
    char typed[64] = {};
    if (std::sscanf(line.c_str(), " t %63s %c", typed, &tail) == 1 && std::sscanf(typed, "%lf%c", &celsius, &tail) == 1) {
        // The value as typed: "%g" would show 200.0000001 as 200, inside the limits.
        if (sim::TemperatureInRange(celsius))
            board.SetTemperature(celsius);
        else
            std::fprintf(stderr, "pelidrome-board: %s\n",
                         TrFormat("temperature {0} refused, not set: {1}", {typed, TemperatureRange()}).c_str());
    } else if (line.find_first_not_of(" \t\r") != std::string::npos)
        std::fprintf(stderr, "pelidrome-board: %s\n",
                     TrFormat("unknown command \"{0}\" (t C sets the temperature)", {line}).c_str());
}

// False once standard output is gone, after saying so where it still can.
bool Flushed() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    std::fprintf(stderr, "pelidrome-board: %s\n",
                 TrFormat("standard output closed ({0}), stopping", {std::strerror(errno)}).c_str());
    return false;
}

void RefuseLongLine() {
    std::fprintf(stderr, "pelidrome-board: %s\n",
                 TrFormat("input line longer than {0} bytes ignored", {std::to_string(kMaxInputLine)}).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    InitTranslations();
    const Args args = Parse(argc, argv);
    const auto start = std::chrono::steady_clock::now();

    // Before the board registers: a board that cannot show its window must
    // not leave an entry the program would connect to.
    const bool windowed = !args.headless;
    if (windowed) {
        std::string why;
        if (!sim::OpenBoardDisplay(&why)) {
            std::fprintf(stderr, "pelidrome-board: %s\n",
                         TrFormat("{0} for the board window; use --headless to run without it", {why}).c_str());
            return 1;
        }
        std::string screens;
        if (args.geometry && !sim::PlaceOnSomeScreen(*args.geometry, &screens)) {
            std::fprintf(stderr, "pelidrome-board: %s\n",
                         TrFormat("--geometry +{0}+{1} places the window off every screen ({2})",
                                  {std::to_string(*args.geometry->x), std::to_string(*args.geometry->y), screens})
                             .c_str());
            return 2;
        }
    }

    int changePipe[2];
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(changePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("pelidrome-board: pipe");
        return 1;
    }
    // The board's thread inherits the blocked set, so only this thread
    // takes the signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);  // the terminal closed
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // A reader of our output that goes away (| head) shows as a failed write,
    // and the board stops as it does on a signal.
    signal(SIGPIPE, SIG_IGN);

    auto board = sim::VirtualBoard::Create(args.options);
    if (!board) {
        std::fprintf(stderr, "pelidrome-board: %s\n",
                     TrFormat("cannot create a pseudo-terminal: {0}", {std::strerror(errno)}).c_str());
        return 1;
    }
    board->SetMode(args.mode);
    for (const auto& f : args.faults) board->AddFault(f);
    board->SetListener([w = changePipe[1]] {
        const char c = 0;
        [[maybe_unused]] ssize_t n = write(w, &c, 1);
    });
    pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);

    std::string error;
    const auto name = board->Register(args.port, &error);
    if (!name) {
        std::fprintf(stderr, "pelidrome-board: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", TrFormat("Virtual board on {0} ({1})", {*name, board->SlavePath()}).c_str());
    if (windowed) {
        std::fflush(stdout);
        sim::WhenDisplayLost([&board] { board->Unregister(); });
        const int status = sim::RunBoardWindow(*board, *name, start, args.geometry, argv[0]);
        board.reset();  // removes the registration
        std::printf("%s\n", Tr("Virtual board stopped"));
        return status == 0 ? 0 : 1;
    }
    sim::BoardState shown = board->State();
    PrintLcd(shown);
    PrintOutputs(shown);
    PrintTemperature(shown);

    std::string input;
    bool stdinOpen = true;
    bool skippingLine = false;  // the rest of a line too long to take
    while (Flushed()) {
        pollfd fds[3] = {{signalPipe[0], POLLIN, 0}, {changePipe[0], POLLIN, 0}, {stdinOpen ? 0 : -1, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            std::perror("pelidrome-board: poll");
            break;
        }
        if (fds[0].revents & POLLIN) break;
        if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[256];
            const ssize_t n = read(0, buf, sizeof buf);
            if (n <= 0) {
                stdinOpen = false;
            } else {
                input.append(buf, static_cast<std::size_t>(n));
                std::size_t from = 0;
                for (std::size_t eol; (eol = input.find('\n', from)) != std::string::npos; from = eol + 1) {
                    if (std::exchange(skippingLine, false)) continue;  // the end of a refused line
                    if (eol - from > kMaxInputLine)
                        RefuseLongLine();
                    else
                        Command(*board, input.substr(from, eol - from));
                }
                input.erase(0, from);
                if (input.size() > kMaxInputLine) {
                    if (!skippingLine) RefuseLongLine();
                    skippingLine = true;
                    input.clear();
                }
            }
        }
        char drain[256];
        while (read(changePipe[0], drain, sizeof drain) > 0) {
        }
        // Taken even untraced, so that they cannot grow.
        const auto [entries, events] = board->TakeTraceAndLineEvents();
        if (args.trace) PrintTrace(entries, start);
        for (const sim::LineEvent& e : events) {
            if (e.kind == sim::LineEvent::Kind::ExclusiveReleased)
                std::printf("%s\n",
                            TrFormat("{0}: the program left the port locked (exclusive); unlocked so that it opens "
                                     "again",
                                     {*name})
                                .c_str());
            if (e.kind == sim::LineEvent::Kind::Unplugged)
                std::printf("%s\n", TrFormat("{0}: the line hung up; {0} is no longer registered", {*name}).c_str());
        }
        const sim::BoardState now = board->State();
        if (now.line1 != shown.line1 || now.line2 != shown.line2 || now.displayOn != shown.displayOn) PrintLcd(now);
        if (now.outputs != shown.outputs) PrintOutputs(now);
        if (now.temperature != shown.temperature) PrintTemperature(now);
        shown = now;
    }
    board.reset();  // removes the registration
    std::printf("%s\n", Tr("Virtual board stopped"));
    return 0;
}
