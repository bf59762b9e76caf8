/*
 * Builds the board operations from single acknowledged exchanges and passes the first failure up
 * unchanged. An LCD update runs in a fixed order, with one result variable carried through all of
 * it, so a stop between two commands leaves the last exchange's result in place. The output and
 * ADC calls take one command each, and the ADC call then reads its data bytes from the same port.
 */
#include "board/board_link.h"
#include "board/port/port_io.h"

namespace {

// Sends the line; false when stopped before its end.
bool SendLine(HANDLE port, std::string_view line, const StopRequest& stop, const BetweenExchanges& between,
              BoardResult& r) {
    line = line.substr(0, LCD_LINE_MAX);
    for (const char c : line) {
        // A stop returns false with r untouched, so r still holds BOARD_OK and the caller doesn't
        // take the stop for a failed exchange.
        if (stop && stop()) return false;
        if (between) between();
        r = LcdWriteChar(port, static_cast<std::uint8_t>(c), between);
        if (r != BOARD_OK) return false;
    }
    return true;
}

}  // namespace

BoardResult WriteLcd(HANDLE port, const LcdLineSource& lines, const StopRequest& stop,
                     const BetweenExchanges& between) {
    auto go = [&] { return !stop || !stop(); };
    auto instruction = [&](std::uint8_t value) {
        if (between) between();
        return LcdWriteInstruction(port, value, between);
    };
    BoardResult r = BOARD_OK;
    if (!go() || (r = LcdStart(port)) != BOARD_OK) return r;
    if (!go() || (r = instruction(LCD_DISPLAY_ON_CURSOR)) != BOARD_OK) return r;
    if (!SendLine(port, lines(0), stop, between, r)) return r;
    // The second line's address goes out even when its text is empty.
    if (!go() || (r = instruction(LCD_SECOND_LINE)) != BOARD_OK) return r;
    // The return value can be dropped here: nothing follows, and r already tells success from
    // failure.
    SendLine(port, lines(1), stop, between, r);
    return r;
}

BOOL UpdateLcd(HANDLE port, std::string_view line1, std::string_view line2) {
    const BoardResult r = WriteLcd(port, [&](int line) { return std::string(line == 0 ? line1 : line2); });
    return r == BOARD_OK ? 1 : 0;
}

std::uint8_t OutputByte(const std::array<bool, 4>& checked) {
    std::uint8_t value = 0xF0;
    // The mask walks from bit 4 to bit 7; the low four bits stay 0. With the first and third boxes
    // checked, 0xF0 loses 0x10 and 0x40 and gives 0xA0.
    std::uint8_t mask = 0x10;
    for (const bool on : checked) {
        if (on) value &= static_cast<std::uint8_t>(~mask);
        mask = static_cast<std::uint8_t>(mask << 1);
    }
    return value;
}

BoardResult WriteOutputs(HANDLE port, const std::array<bool, 4>& checked, const BetweenExchanges& between) {
    if (port == INVALID_HANDLE_VALUE) return BOARD_OK;
    return WritePort(port, OutputByte(checked), between);
}

BOOL UpdateOutputs(HANDLE port, const std::array<bool, 4>& checked) {
    return WriteOutputs(port, checked) == BOARD_OK ? 1 : 0;
}

BoardResult ReadAdc(HANDLE port, std::uint8_t channel, std::uint32_t& sample, const BetweenExchanges& between) {
    const BoardResult result = SendCommand(port, CMD_READ_ADC, channel, between);
    if (result != BOARD_OK) return result;
    std::uint8_t data[2] = {};
    std::size_t received = 0;
    if (!PortRead(port, data, sizeof data, &received)) return BOARD_IO_ERROR;
    if (received < sizeof data) return BOARD_NO_REPLY;
    // Bytes 0x34 and 0x02 give 52 + 512 = 564.
    sample = data[0] + 256u * data[1];  // low byte first
    return BOARD_OK;
}
