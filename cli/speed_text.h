#pragma once
// The speed table as prose in the user's language, so that help and
// messages always name the speeds the tool accepts.
#include <string>

// "4800, 9600, ... and 57600".
std::string SpeedList();

// "4800, 9600, ..., 38400 (default) or 57600", for the help.
std::string SpeedChoices();
