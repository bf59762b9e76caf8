#pragma once
// What the tool says on standard error.
#include <string>

#include "board/board_link.h"
#include "cli/exit_codes.h"

void Say(const std::string& text);   // "pelidromectl: text"
void Warn(const std::string& text);  // "pelidromectl: warning: text"

// Says why the exchange with the board on port failed; returns its exit code.
// error: the system's cause of an I/O error (PortExchangeError), 0 for none.
ExitCode ReportFailure(BoardResult result, const std::string& port, int error);

// watch --reconnect: the line is gone and the port is tried again each
// interval; and the port is back.
void SayReconnecting(const std::string& port);
void SayReconnected(const std::string& port);
// Says that standard output could not be written (errno's cause); returns
// its exit code.
ExitCode ReportOutputError(int error);
