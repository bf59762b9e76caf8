#pragma once
// The tool's exit status: what went wrong, for scripts to act on.
#include "board/board_link.h"

enum ExitCode : int {
    EXIT_DONE = 0,
    EXIT_USAGE = 1,
    EXIT_PORT_NOT_OPENED = 2,
    EXIT_NO_REPLY = 3,  // silence, or a reply the protocol does not know
    EXIT_REJECTED = 4,
    EXIT_IO_ERROR = 5,  // the line is gone (adapter pulled, board hung up)
    EXIT_OUTPUT_ERROR = 6,  // standard output could not be written
    EXIT_INTERRUPTED = 130,  // stopped between two exchanges: ends as the signal would
};

inline ExitCode ExitCodeFor(BoardResult result) {
    switch (result) {
        case BOARD_OK: return EXIT_DONE;
        case BOARD_REJECTED: return EXIT_REJECTED;
        case BOARD_IO_ERROR: return EXIT_IO_ERROR;
        default: return EXIT_NO_REPLY;
    }
}
