/*
 * Turns the board program's command line into a BoardArgs, or ends the process. ParseBoardArgs
 * walks the arguments once from left to right, converts each value on the spot and checks
 * combinations of options after the loop. A bad value goes to Usage, which does not return, so the
 * code after a check can rely on a good value. Texts are looked up as they are needed, so
 * InitTranslations has to run before parsing for them to appear in the user's language.
 */
#include "sim/board_options.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "board/wire/com_name.h"
#include "res/translation.h"
#include "res/version.h"
#include "sim/lcd_charset.h"
#include "sim/listen_scope.h"

namespace sim {

namespace {

// %g drops trailing zeros, so -80.0 reads "-80" and 200.0 reads "200".
std::string FormatCelsius(double celsius) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", celsius);
    return text;
}

// Only marked here, because the catalogue is chosen at run time; Tr looks the text up when it is
// printed. The whole text is the lookup key, so an edit loses the translation until the catalogue
// follows. The limits -80 to 200 and 0 to 1000 are written out and must change together with the
// checks.
constexpr const char* kUsage =
    TrMark(
        "Usage: pelidrome-board [OPTION]...\n"
        "The I/O board on a pseudo-terminal, registered as COMn for the program.\n"
        "\n"
        "  --port COMn        register as COMn (default: the first free of COM1 to COM9)\n"
        "  --listen [HOST:]PORT  serve the board over TCP instead, RFC 2217 (Telnet Com Port\n"
        "                     Control): rfc2217://HOST:PORT; only this machine (127.0.0.1)\n"
        "                     without HOST, every interface with 0.0.0.0 or [::];\n"
        "                     a free port for 0; one client at a time\n"
        "  --raw              with --listen: raw TCP (socket://HOST:PORT), no line settings\n"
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

[[noreturn]] void Usage(const std::string& problem) {
    std::fprintf(stderr, "pelidrome-board: %s\n\n%s", problem.c_str(), Tr(kUsage));
    std::exit(2);
}

// "COMn" or just n.
int PortNumber(std::string_view text) {
    // "7" and "COM7" both become "COM7"; substr(0, 3) also accepts text shorter than three
    // characters.
    return ComPortNumber(text.substr(0, 3) == "COM" ? std::string(text) : "COM" + std::string(text));
}

}  // namespace

// The views in the braces point into temporary strings, which live until TrFormat has returned its
// own copy.
std::string TemperatureRange() {
    return TrFormat("the thermistor and the ADC carry {0} to {1} °C only",
                    {FormatCelsius(kLowestTemperature), FormatCelsius(kHighestTemperature)});
}

// A repeated option replaces the earlier value, except --fault, which adds up. --help and
// --version exit as soon as they are reached, so a bad argument is reported only if it stands
// before them.
BoardArgs ParseBoardArgs(int argc, char** argv) {
    BoardArgs a;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&]() -> std::string_view {
            // Advancing i here keeps the loop from reading the value as an option. The next
            // argument is taken whatever it looks like, so "--temperature -5" works.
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
            // 0 also stands for no --port given, so a refused name must not get past this line.
            if (a.port == 0) Usage(TrFormat("--port wants COMn with n from 1, not \"{0}\"", {v}));
        } else if (arg == "--temperature") {
            const std::string v(value());
            char* end = nullptr;
            a.options.temperature = std::strtod(v.c_str(), &end);
            // For "25x" parsing stops at the x, so *end is not the terminator. An empty value
            // leaves end on the terminator as well and needs its own test.
            if (v.empty() || *end != '\0') Usage(TrFormat("--temperature wants a number, not \"{0}\"", {v}));
            // strtod also accepts "nan" and "inf"; the range check refuses both.
            if (!TemperatureInRange(a.options.temperature)) Usage("--temperature " + v + ": " + TemperatureRange());
        } else if (arg == "--pace") {
            a.options.pacing = true;
        } else if (arg == "--reply-latency") {
            const std::string v(value());
            char* end = nullptr;
            const long ms = std::strtol(v.c_str(), &end, 10);
            // A number too big for long comes back as the largest or smallest long, so the range
            // test refuses it too.
            if (v.empty() || *end != '\0' || ms < 0 || ms > 1000)
                Usage(TrFormat("--reply-latency wants milliseconds from 0 to 1000, not \"{0}\"", {v}));
            a.options.replyLatency = std::chrono::milliseconds(ms);
        } else if (arg == "--trace") {
            a.trace = true;
        } else if (arg == "--fault") {
            std::string error;
            auto f = ParseFault(value(), &error);
            if (!f) Usage(error);
            // The order given is kept: of several faults at one byte, FaultPlan lets the first
            // added decide, late and unasked ones aside.
            a.faults.push_back(*f);
        } else if (arg == "--mode") {
            const auto v = value();
            auto m = ParseMode(v);
            if (!m) Usage(TrFormat("--mode wants normal, silent, reject or repeat, not \"{0}\"", {v}));
            a.mode = *m;
        } else if (arg == "--listen") {
            const auto v = value();
            a.listen = ParseListenAddress(v);
            if (!a.listen) Usage(TrFormat("--listen wants [HOST:]PORT, PORT from 0 to 65535, not \"{0}\"", {v}));
            // Every interface only when asked for: the board has no password.
            if (a.listen->host.empty()) a.listen->host = kLoopbackHost;
        } else if (arg == "--raw") {
            a.raw = true;
        } else if (arg == "--headless") {
            a.headless = true;
        } else if (arg == "--geometry") {
            const auto v = value();
            a.geometry = ParseGeometry(v);
            if (!a.geometry) Usage(TrFormat("--geometry wants WIDTHxHEIGHT, +X+Y or both, not \"{0}\"", {v}));
        } else {
            // Arguments without dashes end here too; a bare "COM3" is refused, not taken as the
            // port.
            Usage(TrFormat("unknown option \"{0}\"", {arg}));
        }
    }
    // Tested after the loop so that --raw may stand before or after --listen.
    if (a.raw && !a.listen) Usage(Tr("--raw goes with --listen"));
    if (a.listen && a.port != 0) Usage(Tr("--listen serves the board over the network, not as a COMn: leave out --port"));
    return a;
}

}  // namespace sim
