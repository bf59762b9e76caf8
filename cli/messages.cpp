/*
 * Words the tool's messages and sends each through Say, which adds the program name and the line
 * end. The Report functions also return the exit code, so a caller can report and finish in one
 * statement.
 */
#include "cli/messages.h"

#include <cstdio>
#include <cstring>

#include "cli/platform_text.h"
#include "cli/standard_output.h"
#include "res/translation.h"

void Say(const std::string& text) { PrintErr("pelidromectl: " + text + "\n"); }

void Warn(const std::string& text) { Say(TrFormat("warning: {0}", {text})); }

namespace {

std::string FailureText(BoardResult result) {
    switch (result) {
        case BOARD_OK: return Tr("done");
        case BOARD_REJECTED: return Tr("the board rejected a byte");
        case BOARD_IO_ERROR: return Tr("I/O error, the line is gone (adapter unplugged or board off?)");
        // Covers the same results as the default in ExitCodeFor, so this wording and exit status 3
        // stay together.
        default: return Tr("no reply, or an unexpected reply, from the board");
    }
}

}  // namespace

ExitCode ReportFailure(BoardResult result, const std::string& port, int error) {
    std::string text = port + ": " + FailureText(result);
    if (result == BOARD_IO_ERROR && error != 0) text += ": " + SystemErrorText(error);
    Say(text);
    return ExitCodeFor(result);
}

void SayReconnecting(const std::string& port) {
    Say(TrFormat("{0}: trying to open it again at every reading; the readings stay empty meanwhile", {port}));
}

void SayReconnected(const std::string& port) { Say(TrFormat("{0}: open again, reading on", {port})); }

ExitCode ReportOutputError(int error) {
    // The number is an errno value, hence strerror; ReportFailure's comes from the port and needs
    // SystemErrorText.
    Say(TrFormat("cannot write standard output: {0}", {std::strerror(error)}));
    return EXIT_OUTPUT_ERROR;
}
