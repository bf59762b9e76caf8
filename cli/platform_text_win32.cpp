/*
 * Takes the arguments from the wide command line and converts them to UTF-8.
 */
#include "cli/platform_text.h"

#include <windows.h>
#include <shellapi.h>

#include "board/port_diagnosis.h"
#include "res/translation.h"
#include "res/wide_text.h"

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    // argv is in the ANSI code page, which cannot hold every LCD character.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // Without the wide form, the ANSI arguments are passed on unconverted.
    if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
    // CommandLineToArgvW returns one block for array and strings, so a single LocalFree releases
    // it, after the last conversion.
    LocalFree(wide);
    return args;
}

std::string SystemErrorText(int error) { return SystemErrorReason(error); }

const char* StopHelpText() {
    // Both numbers are one status, read as signed and as unsigned 32 bits.
    return Tr("Ctrl-C or Ctrl-Break lets the exchange under way finish, then ends the tool\n"
              "as Ctrl-C ends a program (exit status -1073741510, 0xC000013A); watch ends\n"
              "with 0. Closing the console window ends the tool at once.\n");
}
