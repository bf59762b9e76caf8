#pragma once
// Which --port values the platform takes, and how it maps them to devices.
// One implementation per platform (port_name_rule_posix.cpp, _win32.cpp).
#include <string>
#include <string_view>

// True for a name the board link can open the way the dialog does.
bool PortNameAccepted(std::string_view name);

// What --port accepts, for the usage message.
const char* PortNameRuleText();

// How port names map to devices here, for the help text (ends in a newline).
const char* PortNamesHelp();
