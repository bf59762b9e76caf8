#pragma once
// Text from and for the platform: arguments as UTF-8, system error
// messages, what stops the tool. One implementation per platform.
#include <string>
#include <vector>

// The arguments after the program name, as UTF-8.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// The system's message for an error number of PortLastError().
std::string SystemErrorText(int error);

// What Ctrl-C (and the platform's other ways to stop) does, for the help.
const char* StopHelpText();
