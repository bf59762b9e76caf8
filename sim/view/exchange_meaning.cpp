/*
 * Turns command bytes, operands and ADC samples into phrases for display. CommandMeaning picks the
 * wording by command and hands output bytes and LCD instructions to their own decoders, while
 * CommandName serves as long as the operand is not known. The functions keep no state, and an
 * unknown command is shown in hexadecimal rather than refused.
 */
#include "sim/view/exchange_meaning.h"

#include <cstdio>

#include "board/wire/thermistor.h"
#include "board/wire/wire_contract.h"
#include "res/translation.h"
#include "sim/device_model.h"
#include "sim/hd44780.h"
#include "sim/lcd_charset.h"

namespace sim {
namespace {

std::string Hex(std::uint8_t b) {
    char s[3];
    std::snprintf(s, sizeof s, "%02X", b);
    return s;
}

std::string OutputMeaning(std::uint8_t value) {
    std::string lit;
    for (int pin = 4; pin <= 7; ++pin) {
        if (!PinLit(value, pin)) continue;
        // The separator goes in front from the second lit pin on: pins 4 and 6 give "PO4, PO6".
        lit += (lit.empty() ? "PO" : ", PO") + std::to_string(pin);
    }
    return lit.empty() ? TrFormat("output byte {0}: none lit", {Hex(value)})
                       : TrFormat("output byte {0}: {1} lit", {Hex(value), lit});
}

// Read in two-line mode, the one the firmware sets up.
std::string Address(std::uint8_t address) {
    const auto at = Hd44780::PositionOf(address, true);
    if (!at) return TrFormat("display address {0}", {Hex(address)});
    return TrFormat("go to line {0}, column {1}", {std::to_string(at->row + 1), std::to_string(at->position + 1)});
}

}  // namespace

std::string CommandName(std::uint8_t command) {
    switch (command) {
        case CMD_READ_ADC: return Tr("ADC read");
        case CMD_LCD_START: return Tr("LCD start");
        case CMD_LCD_INSTRUCTION: return Tr("LCD instruction");
        case CMD_LCD_CHAR: return Tr("LCD char");
        case CMD_WRITE_PORT: return Tr("output byte");
        default: return TrFormat("unknown command ({0})", {Hex(command)});
    }
}

bool TakesOperand(std::uint8_t command) {
    return command == CMD_READ_ADC || command == CMD_LCD_INSTRUCTION || command == CMD_LCD_CHAR ||
           command == CMD_WRITE_PORT;
}

std::string LcdInstructionMeaning(std::uint8_t i) {
    // The highest set bit selects the instruction and the bits below it are its arguments, so the
    // tests must run from 0x80 down. 0x0E falls through the first four, matches 0x08 and, with
    // 0x04 and 0x02 set and 0x01 clear, gives "display on, cursor shown".
    if (i & 0x80) return Address(i & 0x7F);
    if (i & 0x40) return TrFormat("character RAM address {0}", {Hex(i & 0x3F)});
    if (i & 0x20) {
        const std::string bits = i & 0x10 ? "8" : "4";
        return i & 0x08 ? TrFormat("function set: {0}-bit, 2 lines", {bits})
                        : TrFormat("function set: {0}-bit, 1 line", {bits});
    }
    if (i & 0x10) {
        // 0x08 tells the display from the cursor and 0x04 right from left: 0x1C moves the display
        // right, 0x10 the cursor left.
        if (i & 0x08) return i & 0x04 ? Tr("display moves right") : Tr("display moves left");
        return i & 0x04 ? Tr("cursor moves right") : Tr("cursor moves left");
    }
    if (i & 0x08) {
        if (!(i & 0x04)) return Tr("display off");
        if (i & 0x02) return i & 0x01 ? Tr("display on, cursor shown, blinking") : Tr("display on, cursor shown");
        return i & 0x01 ? Tr("display on, cursor hidden, blinking") : Tr("display on, cursor hidden");
    }
    if (i & 0x04) {
        if (i & 0x02)
            return i & 0x01 ? Tr("entry mode: cursor moves right, display shifts") : Tr("entry mode: cursor moves right");
        return i & 0x01 ? Tr("entry mode: cursor moves left, display shifts") : Tr("entry mode: cursor moves left");
    }
    if (i & 0x02) return Tr("cursor home");
    if (i & 0x01) return Tr("clear display");
    return Tr("no instruction");
}

std::string CommandMeaning(std::uint8_t command, std::uint8_t operand) {
    switch (command) {
        case CMD_LCD_INSTRUCTION:
            return TrFormat("LCD instruction {0}: {1}", {Hex(operand), LcdInstructionMeaning(operand)});
        case CMD_LCD_CHAR: return TrFormat("LCD char '{0}' ({1})", {LcdCharacterUtf8(operand), Hex(operand)});
        case CMD_WRITE_PORT: return OutputMeaning(operand);
        case CMD_READ_ADC: return TrFormat("ADC channel {0}", {std::to_string(operand)});
        // LCD start takes no operand and an unknown command has no known one, so the operand is
        // left out.
        default: return CommandName(command);
    }
}

std::string AdcMeaning(std::uint8_t channel, std::uint16_t sample) {
    std::string text = TrFormat("ADC channel {0} → {1}", {std::to_string(channel), std::to_string(sample)});
    // Only channel 0 is read as the thermistor; other channels show the bare sample.
    if (channel != 0) return text;
    char degrees[32];
    std::snprintf(degrees, sizeof degrees, " (%.1f °C)", TemperatureFromAdc(sample));
    return text + degrees;
}

}  // namespace sim
