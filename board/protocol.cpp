#include "board/board_link.h"
#include "board/port/port_io.h"

BoardResult SendByte(HANDLE port, std::uint8_t value) {
    // Anything already waiting cannot be the reply to this byte (a late reply
    // to an earlier one, or noise); left in place it would be taken as the
    // answer and shift every later reply by one.
    PortDiscardInput(port);
    for (int repeats = 0;;) {
        std::size_t written = 0;
        if (!PortWrite(port, &value, 1, &written)) return BOARD_IO_ERROR;
        std::uint8_t reply = 0;
        std::size_t received = 0;
        if (!PortRead(port, &reply, 1, &received)) return BOARD_IO_ERROR;
        if (received != 1) return BOARD_NO_REPLY;
        switch (reply) {
            case ACK_ACCEPTED: return BOARD_OK;
            case ACK_REJECTED: return BOARD_REJECTED;
            case ACK_REPEAT:
                if (++repeats < 2) continue;  // a byte goes out at most twice
                return BOARD_NO_REPLY;
            default: return BOARD_NO_REPLY;
        }
    }
}

BoardResult SendCommand(HANDLE port, std::uint8_t command, std::uint8_t operand, const BetweenExchanges& between) {
    const BoardResult result = SendByte(port, command);
    if (result != BOARD_OK) return result;
    if (between) between();
    return SendByte(port, operand);
}

BoardResult LcdStart(HANDLE port) { return SendByte(port, CMD_LCD_START); }

BoardResult LcdWriteInstruction(HANDLE port, std::uint8_t instruction, const BetweenExchanges& between) {
    return SendCommand(port, CMD_LCD_INSTRUCTION, instruction, between);
}

BoardResult LcdWriteChar(HANDLE port, std::uint8_t character, const BetweenExchanges& between) {
    return SendCommand(port, CMD_LCD_CHAR, character, between);
}

BoardResult WritePort(HANDLE port, std::uint8_t value, const BetweenExchanges& between) {
    return SendCommand(port, CMD_WRITE_PORT, value, between);
}
