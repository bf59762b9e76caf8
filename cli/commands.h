#pragma once
#include <string>
#include <vector>

#include "board/board_port.h"
#include "cli/command_line.h"
#include "cli/exit_codes.h"

// Carries out a parsed request; returns the exit status.
ExitCode RunRequest(const Request& request);

// The watch command on an open port (watch.cpp). With --reconnect it closes
// a port whose line is gone and opens it again, so port may change; its
// owner closes whatever it holds at the end.
ExitCode RunWatch(const Request& request, BoardPort& port);

// The ports command: these names, or COM1-COM9 and every port found (ports.cpp).
ExitCode RunPorts(const std::vector<std::string>& only);
