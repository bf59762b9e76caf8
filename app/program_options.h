#pragma once
// The one thing the program takes from its command line: --help and
// --version, answered without a window as installed programs answer them.
// Every other argument is ignored.
#include <optional>
#include <string>

// The text to print for the arguments (after the program name), if any.
std::optional<std::string> InformationRequested(int argc, char** argv);
