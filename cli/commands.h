#pragma once
#include "cli/command_line.h"
#include "cli/exit_codes.h"

// Carries out a parsed request; returns the exit status.
ExitCode RunRequest(const Request& request);

// The watch command on an open port (watch.cpp).
ExitCode RunWatch(const Request& request, HANDLE port);

// The ports command (one implementation per platform).
ExitCode RunPorts();
