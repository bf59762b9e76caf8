#pragma once
// Which --port values the platform takes, and how to name one in a message.
// One implementation per platform (port_name_rule_posix.cpp, _win32.cpp).
#include <string>
#include <string_view>

// True for a name the board link can open the way the dialog does.
bool PortNameAccepted(std::string_view name);

// What --port accepts, for the usage message.
const char* PortNameRuleText();

// "COM1 (/dev/ttyS0)" where the platform maps names to devices, else the name.
std::string PortWithDevice(std::string_view name);

// How port names map to devices here, for the help text (ends in a newline).
const char* PortNamesHelp();
