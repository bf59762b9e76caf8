/*
 * Passes arguments on byte for byte, taking them as UTF-8 already.
 */
#include "cli/platform_text.h"

#include <cstring>

#include "res/translation.h"

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    // Needs argc of at least 1; with 0 the range would start past its end.
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::string SystemErrorText(int error) { return std::strerror(error); }

const char* StopHelpText() {
    return Tr("Ctrl-C, SIGTERM or SIGHUP lets the exchange under way finish, then ends the\n"
              "tool as the signal would (130 for Ctrl-C in the shell); watch ends with 0.\n");
}
