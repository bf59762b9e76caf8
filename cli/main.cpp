// pelidromectl: the I/O board from the command line, on the same board link
// as the dialog.
#include <cstdio>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/platform_text.h"
#include "board/translation.h"

int main(int argc, char** argv) {
    InitTranslations();
    std::string error;
    const auto request = ParseCommandLine(Utf8Arguments(argc, argv), &error);
    if (!request) {
        Say(error);
        std::fputs(Tr("Try 'pelidromectl --help'.\n"), stderr);
        return EXIT_USAGE;
    }
    return RunRequest(*request);
}
