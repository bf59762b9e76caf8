#include "cli/commands.h"

#include <cstdio>
#include <iostream>
#include <string>

#include "board/board_port.h"
#include "board/port_diagnosis.h"
#include "cli/help_text.h"
#include "cli/interrupt.h"
#include "cli/lcd_lines.h"
#include "cli/messages.h"
#include "cli/standard_output.h"

namespace {

ExitCode ReportOpenFailure(const Request& r, int error) {
    // The diagnosis names the cause and the fix: group, holder, missing device.
    Say(DiagnosisSentence(DiagnosePort(r.port, error)));
    return EXIT_PORT_NOT_OPENED;
}

// The text read and checked before the port is opened, so that the port is
// never held while standard input is slow or endless.
LcdText LcdTextFor(const Request& r) {
    const bool fromInput = r.operands.size() == 1 && r.operands[0] == "-";
    if (!fromInput) return PrepareLcdText(LcdLinesFromArguments(r.operands));
    std::ios::sync_with_stdio(false);  // the tool's other I/O is stdio alone
    const LcdInput input = ReadLcdInput(std::cin);
    return PrepareLcdText(LcdLinesFromInput(input), input.more);
}

// A stop asked for during an exchange ends the command after it, as the
// signal would have ended it.
ExitCode Finished(BoardResult result, const Request& r, HANDLE port) {
    if (result != BOARD_OK) return ReportFailure(result, r.port, PortExchangeError(port));
    return InterruptRequested() ? EXIT_INTERRUPTED : EXIT_DONE;
}

ExitCode RunLcd(const Request& r, const LcdText& lcd, HANDLE port) {
    const BoardResult result =
        WriteLcd(port, [&](int line) { return lcd.lines[static_cast<std::size_t>(line)]; }, InterruptRequested);
    return Finished(result, r, port);
}

ExitCode RunOutputs(const Request& r, HANDLE port) {
    if (InterruptRequested()) return EXIT_INTERRUPTED;
    // UpdateOutputs with an open port: the one exchange, with its cause kept.
    return Finished(WritePort(port, OutputByte(r.lit)), r, port);
}

ExitCode RunTemp(const Request& r, HANDLE port) {
    if (InterruptRequested()) return EXIT_INTERRUPTED;
    std::uint32_t sample = 0;
    const BoardResult result = ReadAdc(port, 0, sample);
    if (result != BOARD_OK || InterruptRequested()) return Finished(result, r, port);
    if (r.raw)
        std::printf("%u\n", sample);
    else
        std::printf("%s\n", FormatTemperature(TemperatureFromAdc(sample)).c_str());
    return EXIT_DONE;
}

}  // namespace

ExitCode RunRequest(const Request& r) {
    switch (r.command) {
        case Command::Help: PrintOut(HelpText(r.helpTopic)); return EXIT_DONE;
        case Command::Version: PrintOut(VersionText()); return EXIT_DONE;
        case Command::Ports: return RunPorts(r.operands);
        default: break;
    }
    LcdText lcd;
    if (r.command == Command::Lcd) {
        lcd = LcdTextFor(r);
        for (const std::string& w : lcd.warnings) Warn(w);
    }
    CatchInterrupt();
    BoardPort port(r.port, r.speed);
    if (!port.IsOpen()) return ReportOpenFailure(r, port.Error());
    switch (r.command) {
        case Command::Lcd: return RunLcd(r, lcd, port.Handle());
        case Command::Outputs: return RunOutputs(r, port.Handle());
        case Command::Temp: return RunTemp(r, port.Handle());
        case Command::Watch: return RunWatch(r, port);
        default: return EXIT_USAGE;
    }
}
