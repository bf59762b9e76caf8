// pelidromectl: the I/O board from the command line, on the same board link
// as the dialog.
#include <cerrno>
#include <cstdio>

#include "res/translation.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/messages.h"
#include "cli/platform_text.h"
#include "cli/standard_output.h"

int main(int argc, char** argv) {
    GuardStandardDescriptors();
    KeepLineEndsAsWritten();
    InitTranslations();
    std::string error;
    const auto request = ParseCommandLine(Utf8Arguments(argc, argv), &error);
    if (!request) {
        Say(error);
        PrintErr(Tr("Try 'pelidromectl --help'.\n"));
        return EXIT_USAGE;
    }
    ExitCode status = RunRequest(*request);
    // What printf holds back fails only here, on the way out.
    errno = 0;
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && status != EXIT_OUTPUT_ERROR)
        status = ReportOutputError(errno != 0 ? errno : EIO);
    if (status == EXIT_INTERRUPTED) EndAsInterrupted();
    return status;
}
