#pragma once
// What a command on the wire means, in words, with its byte values in
// parentheses.
#include <cstdint>
#include <string>

namespace sim {

// "LCD char", "output byte": the command's name while its operand is awaited.
std::string CommandName(std::uint8_t command);

// True for the commands that take an operand byte.
bool TakesOperand(std::uint8_t command);

// A whole command: "LCD char 'A' (41)", "output byte B0: PO6 lit".
std::string CommandMeaning(std::uint8_t command, std::uint8_t operand);

// "ADC channel 0 → 32768 (25.0 °C)".
std::string AdcMeaning(std::uint8_t channel, std::uint16_t sample);

// The controller instruction in words: "display on, cursor shown".
std::string LcdInstructionMeaning(std::uint8_t instruction);

}  // namespace sim
