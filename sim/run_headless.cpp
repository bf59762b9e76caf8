/*
 * Prints the board's state as text, then sleeps in poll until the stop descriptor, the change
 * descriptor or standard input has something. A wake that does not stop the loop runs commands
 * first, then drains the change descriptor, reports trace and line events, and last compares the
 * state with the one shown before. Reports go to standard output, refusals to standard error.
 */
#include "sim/run_headless.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "res/translation.h"
#include "sim/board_options.h"
#include "sim/lcd_charset.h"

namespace sim {
namespace {

// Far more than a command needs; a longer line is refused, not buffered.
constexpr std::size_t kMaxInputLine = 1024;

void PrintLcd(const DeviceState& s) {
    // The second row under the first, whatever the first's heading.
    const char* heading = s.displayOn ? "LCD: " : "LCD (display off): ";
    // The empty string is padded to the heading's length, 5 columns or 19, so that the two opening
    // brackets line up.
    std::printf("%s[%s]\n%*s[%s]\n", heading, LcdTextUtf8(s.line1).c_str(), static_cast<int>(std::strlen(heading)), "",
                LcdTextUtf8(s.line2).c_str());
}

void PrintOutputs(const DeviceState& s) {
    std::string lit;
    for (int pin = 4; pin <= 7; ++pin)
        if (PinLit(s.outputs, pin)) lit += " PO" + std::to_string(pin);
    std::printf("Outputs 0x%02X: %s\n", s.outputs, lit.empty() ? "none lit" : ("lit" + lit).c_str());
}

void PrintTemperature(const DeviceState& s) {
    std::printf("Temperature %.1f °C (ADC sample %u)\n", s.temperature, s.sample);
}

void PrintTrace(const std::vector<TraceEntry>& entries, std::chrono::steady_clock::time_point start) {
    for (const auto& e : entries) {
        const double t = std::chrono::duration<double>(e.time - start).count();
        const bool in = e.direction == TraceEntry::Direction::FromProgram;
        std::printf("%12.6f %s %02X\n", t, in ? "PC -> board" : "board -> PC", e.byte);
    }
}

void Command(VirtualBoard& board, const std::string& line) {
    double celsius = 0;
    char tail = 0;
    char typed[64] = {};
    // Both scans must yield exactly one item. In "t 25 x" the x fills tail and makes the first
    // count 2; in "t 25C" the C does so in the second. Either way the line is refused as unknown.
    if (std::sscanf(line.c_str(), " t %63s %c", typed, &tail) == 1 && std::sscanf(typed, "%lf%c", &celsius, &tail) == 1) {
        // The value as typed: "%g" would show 200.0000001 as 200, inside the limits.
        if (TemperatureInRange(celsius))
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
    // ferror also catches a write that failed in an earlier printf, when nothing is left for
    // fflush to report.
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

void RunHeadless(VirtualBoard& board, const std::string& name, bool registered, int stopFd, int changeFd,
                 bool trace, std::chrono::steady_clock::time_point start) {
    DeviceState shown = board.State();
    PrintLcd(shown);
    PrintOutputs(shown);
    PrintTemperature(shown);

    std::string input;
    bool stdinOpen = true;
    bool skippingLine = false;  // the rest of a line too long to take
    while (Flushed()) {
        // poll skips a negative descriptor, so -1 retires a closed standard input while the other
        // indexes stay put. Left in, its end of file would wake the loop again and again.
        pollfd fds[3] = {{stopFd, POLLIN, 0}, {changeFd, POLLIN, 0}, {stdinOpen ? 0 : -1, POLLIN, 0}};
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
                // End of input ends only the commands; the board is still reported until stopFd or
                // a failed output stops the loop.
                stdinOpen = false;
            } else {
                input.append(buf, static_cast<std::size_t>(n));
                std::size_t from = 0;
                for (std::size_t eol; (eol = input.find('\n', from)) != std::string::npos; from = eol + 1) {
                    // The flag is cleared by the first newline after a refusal, so the next line
                    // is run as usual.
                    if (std::exchange(skippingLine, false)) continue;  // the end of a refused line
                    if (eol - from > kMaxInputLine)
                        RefuseLongLine();
                    else
                        Command(board, input.substr(from, eol - from));
                }
                input.erase(0, from);
                // Only an unfinished line is left here. Past 1024 bytes it is refused once and
                // dropped, and skippingLine keeps its later pieces silent until the newline comes.
                if (input.size() > kMaxInputLine) {
                    if (!skippingLine) RefuseLongLine();
                    skippingLine = true;
                    input.clear();
                }
            }
        }
        char drain[256];
        // Ends only when a read finds nothing, so changeFd has to be non-blocking. Draining comes
        // before the state is read: a change made later then leaves a fresh byte for the next
        // poll, where draining afterwards could swallow its notice.
        while (read(changeFd, drain, sizeof drain) > 0) {
        }
        // Taken even untraced, so that they cannot grow.
        const auto [entries, events] = board.TakeTrace();
        if (trace) PrintTrace(entries, start);
        for (const LineEvent& e : events) {
            if (e.kind == LineEvent::Kind::ExclusiveReleased)
                std::printf("%s\n",
                            TrFormat("{0}: the program left the port locked (exclusive); unlocked so that it opens "
                                     "again",
                                     {name})
                                .c_str());
            if (e.kind == LineEvent::Kind::Unplugged)
                std::printf("%s\n", (registered ? TrFormat("{0}: the line hung up; {0} stays registered, unplugged, until the board stops", {name})
                                                 : TrFormat("{0}: the line hung up", {name}))
                                         .c_str());
        }
        const DeviceState now = board.State();
        // Each group is compared by itself, so a new temperature does not reprint the LCD. A value
        // that changed and changed back between two wakes is not reported.
        if (now.line1 != shown.line1 || now.line2 != shown.line2 || now.displayOn != shown.displayOn) PrintLcd(now);
        if (now.outputs != shown.outputs) PrintOutputs(now);
        if (now.temperature != shown.temperature) PrintTemperature(now);
        shown = now;
    }
}

}  // namespace sim
