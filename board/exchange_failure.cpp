/*
 * Turns the result of a failed exchange into translated text, with one function for a log line and
 * one for advice to the user. Both switch on the same result codes and name the bit rate, except
 * when the line is gone and the rate no longer matters.
 */
#include "board/exchange_failure.h"

#include "res/translation.h"

std::string ExchangeFailureLine(std::string_view port, BoardResult result, std::uint32_t bitRate,
                                std::string_view systemReason) {
    const std::string p(port), rate = std::to_string(bitRate);
    switch (result) {
        case BOARD_REJECTED: return TrFormat("Pelidrome: {0}: the board rejected a byte at {1} bps", {p, rate});
        // An empty reason selects the shorter text, so that the line doesn't end in a dangling
        // colon.
        case BOARD_IO_ERROR:
            return systemReason.empty() ? TrFormat("Pelidrome: {0}: the line is gone", {p})
                                        : TrFormat("Pelidrome: {0}: the line is gone: {1}", {p, systemReason});
        default: return TrFormat("Pelidrome: {0}: no reply from the board within 2 s at {1} bps", {p, rate});
    }
}

std::string ExchangeFailureAdvice(BoardResult result, std::uint32_t bitRate) {
    const std::string rate = std::to_string(bitRate);
    switch (result) {
        case BOARD_REJECTED:
            return TrFormat("The board refused a command. Check that it is set to {0} bps; if it keeps refusing, "
                            "switch it off and on again.",
                            {rate});
        case BOARD_IO_ERROR:
            return Tr("The line to the board is gone: the adapter was unplugged or the board hung up. Plug it in "
                      "again, then connect again.");
        // Takes BOARD_NO_REPLY and every code without a case above, so a new BoardResult value
        // reads as a time-out until it gets its own case.
        default:
            return TrFormat("The board did not answer within 2 seconds. Check that it is switched on, that the cable "
                            "is plugged in, and that it is set to {0} bps.",
                            {rate});
    }
}
