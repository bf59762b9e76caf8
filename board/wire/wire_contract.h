#pragma once
// What both ends of the wire agree on: the board's reply and command bytes,
// the LCD instructions the program sends, the character frame and how long
// a reply is awaited. The program's board link and the virtual board both
// build on these, and on nothing else of each other.
#include <cstddef>
#include <cstdint>

// Reply bytes of the board.
inline constexpr std::uint8_t ACK_ACCEPTED = 0xFA;
inline constexpr std::uint8_t ACK_REJECTED = 0xF1;
inline constexpr std::uint8_t ACK_REPEAT = 0xFE;

// Command bytes.
inline constexpr std::uint8_t CMD_READ_ADC = 0xD3;
inline constexpr std::uint8_t CMD_LCD_START = 0xD5;
inline constexpr std::uint8_t CMD_LCD_INSTRUCTION = 0xD7;
inline constexpr std::uint8_t CMD_LCD_CHAR = 0xD9;
inline constexpr std::uint8_t CMD_WRITE_PORT = 0xDD;

// HD44780 instructions the program sends.
inline constexpr std::uint8_t LCD_DISPLAY_ON_CURSOR = 0x0E;
inline constexpr std::uint8_t LCD_SECOND_LINE = 0xC0;

// Longest LCD line sent, in bytes.
inline constexpr std::size_t LCD_LINE_MAX = 40;

// 8E1 on the wire: start, 8 data, parity and stop bits a character.
inline constexpr int BITS_PER_CHARACTER = 11;

// Every reply, and every write the line holds back, is awaited this long.
inline constexpr int PORT_TIMEOUT_MS = 2000;
