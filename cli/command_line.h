#pragma once
// pelidromectl's arguments: global options, one command and its own options.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "res/line_speeds.h"

enum class Command { Help, Version, Lcd, Outputs, Temp, Watch, Ports };

struct Request {
    std::string port = res::kDefaultPort;
    std::uint32_t speed = res::kDefaultBitsPerSecond;
    Command command = Command::Help;
    std::string helpTopic;              // Help: "" for the overview, else a command
    std::vector<std::string> operands;  // after the command word
    std::array<bool, 4> lit{};          // outputs: PO4 … PO7 to light
    bool raw = false;                   // temp
    bool csv = false;                   // watch
    bool header = true;                 // watch --csv: unless --no-header
    double interval = 1.0;              // watch, seconds
    long count = 0;                     // watch, 0 = until stopped
    bool reconnect = false;             // watch: open the port again once its line is gone
};

// args without the program name, as UTF-8. On a usage error: nullopt and the
// problem in *error, worded for the user.
std::optional<Request> ParseCommandLine(const std::vector<std::string>& args, std::string* error);

// The command word's name, for help topics and messages.
const char* CommandName(Command command);
