#include "cli/commands.h"

#include <cstdio>
#include <iostream>
#include <string>

#include "board/port/port_diagnosis.h"
#include "cli/help_text.h"
#include "cli/lcd_lines.h"
#include "cli/messages.h"

namespace {

// The port, open for one command and closed when it ends.
class OpenPort {
public:
    explicit OpenPort(const Request& r) : handle_(OpenBoardPort(r.port.c_str(), r.speed)) {
        if (handle_ == INVALID_HANDLE_VALUE) error_ = PortLastError();
    }
    ~OpenPort() { CloseBoardPort(handle_); }
    OpenPort(const OpenPort&) = delete;
    OpenPort& operator=(const OpenPort&) = delete;

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Handle() const { return handle_; }
    HANDLE& Handle() { return handle_; }
    int Error() const { return error_; }

private:
    HANDLE handle_;
    int error_ = 0;
};

ExitCode ReportOpenFailure(const Request& r, int error) {
    // The diagnosis names the cause and the fix: group, holder, missing device.
    Say(DiagnosisText(DiagnosePort(r.port, error)));
    return EXIT_PORT_NOT_OPENED;
}

ExitCode RunLcd(const Request& r, HANDLE port) {
    const bool fromInput = r.operands.size() == 1 && r.operands[0] == "-";
    const LcdText lcd = PrepareLcdText(fromInput ? LcdLinesFromInput(std::cin) : LcdLinesFromArguments(r.operands));
    for (const std::string& w : lcd.warnings) Warn(w);
    const BoardResult result = WriteLcd(port, [&](int line) { return lcd.lines[static_cast<std::size_t>(line)]; });
    return result == BOARD_OK ? EXIT_DONE : ReportFailure(result, r.port);
}

ExitCode RunOutputs(const Request& r, HANDLE port) {
    // UpdateOutputs with an open port: the one exchange, with its cause kept.
    const BoardResult result = WritePort(port, OutputByte(r.lit));
    return result == BOARD_OK ? EXIT_DONE : ReportFailure(result, r.port);
}

ExitCode RunTemp(const Request& r, HANDLE port) {
    std::uint32_t sample = 0;
    const BoardResult result = ReadAdc(port, 0, sample);
    if (result != BOARD_OK) return ReportFailure(result, r.port);
    if (r.raw)
        std::printf("%u\n", sample);
    else
        std::printf("%s\n", FormatTemperature(TemperatureFromAdc(sample)).c_str());
    return EXIT_DONE;
}

}  // namespace

ExitCode RunRequest(const Request& r) {
    switch (r.command) {
        case Command::Help: std::fputs(HelpText(r.helpTopic).c_str(), stdout); return EXIT_DONE;
        case Command::Version: std::fputs(VersionText().c_str(), stdout); return EXIT_DONE;
        case Command::Ports: return RunPorts(r.operands);
        default: break;
    }
    OpenPort port(r);
    if (!port.IsOpen()) return ReportOpenFailure(r, port.Error());
    switch (r.command) {
        case Command::Lcd: return RunLcd(r, port.Handle());
        case Command::Outputs: return RunOutputs(r, port.Handle());
        case Command::Temp: return RunTemp(r, port.Handle());
        case Command::Watch: return RunWatch(r, port.Handle());
        default: return EXIT_USAGE;
    }
}
