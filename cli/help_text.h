#pragma once
#include <string>
#include <string_view>

// The help for a command, or the overview for "".
std::string HelpText(std::string_view topic);

// "pelidromectl 1.0.0.1", one line.
std::string VersionText();
