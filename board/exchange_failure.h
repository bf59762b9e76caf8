#pragma once
// What a failed exchange with the board means, once the port is open: a
// line for the diagnostic output and the cause and fix for a message box.
#include <cstdint>
#include <string>
#include <string_view>

#include "board/board_link.h"

// "Pelidrome: COM1: no reply from the board within 2 s at 38400 bps".
// systemReason: the system's words for an I/O error, or "".
std::string ExchangeFailureLine(std::string_view port, BoardResult result, std::uint32_t bitRate,
                                std::string_view systemReason);

// One or two short sentences: what happened and what to check.
std::string ExchangeFailureAdvice(BoardResult result, std::uint32_t bitRate);
