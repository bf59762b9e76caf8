#include "sim/view/exchange_meaning.h"

#include <cstdio>

#include "board/board_link.h"
#include "sim/board_model.h"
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
        lit += (lit.empty() ? "PO" : ", PO") + std::to_string(pin);
    }
    return "output byte " + Hex(value) + ": " + (lit.empty() ? "none lit" : lit + " lit");
}

// Read in two-line mode, the one the firmware sets up.
std::string Address(std::uint8_t address) {
    const auto at = Hd44780::PositionOf(address, true);
    if (!at) return "display address " + Hex(address);
    return "go to line " + std::to_string(at->row + 1) + ", column " + std::to_string(at->position + 1);
}

}  // namespace

std::string CommandName(std::uint8_t command) {
    switch (command) {
        case CMD_READ_ADC: return "ADC read";
        case CMD_LCD_START: return "LCD start";
        case CMD_LCD_INSTRUCTION: return "LCD instruction";
        case CMD_LCD_CHAR: return "LCD char";
        case CMD_WRITE_PORT: return "output byte";
        default: return "unknown command (" + Hex(command) + ")";
    }
}

bool TakesOperand(std::uint8_t command) {
    return command == CMD_READ_ADC || command == CMD_LCD_INSTRUCTION || command == CMD_LCD_CHAR ||
           command == CMD_WRITE_PORT;
}

std::string LcdInstructionMeaning(std::uint8_t i) {
    if (i & 0x80) return Address(i & 0x7F);
    if (i & 0x40) return "character RAM address " + Hex(i & 0x3F);
    if (i & 0x20)
        return std::string("function set: ") + (i & 0x10 ? "8" : "4") + "-bit, " + (i & 0x08 ? "2" : "1") + " line" +
               (i & 0x08 ? "s" : "");
    if (i & 0x10) return std::string(i & 0x08 ? "display" : "cursor") + " moves " + (i & 0x04 ? "right" : "left");
    if (i & 0x08) {
        if (!(i & 0x04)) return "display off";
        return std::string("display on, cursor ") + (i & 0x02 ? "shown" : "hidden") + (i & 0x01 ? ", blinking" : "");
    }
    if (i & 0x04)
        return std::string("entry mode: cursor moves ") + (i & 0x02 ? "right" : "left") +
               (i & 0x01 ? ", display shifts" : "");
    if (i & 0x02) return "cursor home";
    if (i & 0x01) return "clear display";
    return "no instruction";
}

std::string CommandMeaning(std::uint8_t command, std::uint8_t operand) {
    switch (command) {
        case CMD_LCD_INSTRUCTION: return "LCD instruction " + Hex(operand) + ": " + LcdInstructionMeaning(operand);
        case CMD_LCD_CHAR: return "LCD char '" + LcdCharacterUtf8(operand) + "' (" + Hex(operand) + ")";
        case CMD_WRITE_PORT: return OutputMeaning(operand);
        case CMD_READ_ADC: return "ADC channel " + std::to_string(operand);
        default: return CommandName(command);
    }
}

std::string AdcMeaning(std::uint8_t channel, std::uint16_t sample) {
    std::string text = "ADC channel " + std::to_string(channel) + " → " + std::to_string(sample);
    if (channel != 0) return text;
    char degrees[32];
    std::snprintf(degrees, sizeof degrees, " (%.1f °C)", TemperatureFromAdc(sample));
    return text + degrees;
}

}  // namespace sim
