/*
 * Scans the arguments in order and returns the text for the first one it knows, leaving the
 * printing to the caller.
 */
#include "app/program_options.h"

#include <cstring>

#include "res/line_speeds.h"
#include "res/translation.h"
#include "res/version.h"

namespace {

// TrFormat fills {0} with the default port and {1} with the default speed's text, so their order
// there must match.
constexpr const char* kUsage = TrMark(
    "Usage: Pelidrome [--help | --version]\n"
    "The Pelidrome I/O board dialog: pick the port and speed, press Connect (接続),\n"
    "then write the LCD's two lines, switch the outputs PO4-PO7 and watch the\n"
    "temperature. It takes no other arguments: every start uses the same defaults\n"
    "({0}, {1} bit/s).\n"
    "\n"
    "  -h, --help     show this text\n"
    "  --version      show the version\n"
    "\n"
    "See also: man Pelidrome, pelidromectl(1) (the board from the command line),\n"
    "pelidrome-board(1) (the virtual board).\n");

}  // namespace

std::optional<std::string> InformationRequested(int argc, char** argv) {
    // Starts at 1 to pass over the program name; the first match wins, so "--version --help" gives
    // the version.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return TrFormat(kUsage, {res::kDefaultPort, res::kLineSpeeds[res::kDefaultSpeedIndex].text});
        if (std::strcmp(argv[i], "--version") == 0) return std::string("Pelidrome " PELIDROME_VERSION_STRING "\n");
    }
    return std::nullopt;
}
