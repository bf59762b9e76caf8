#pragma once
// Board link: the serial port, the acknowledged byte protocol, the board
// operations and the temperature formula. Plain functions, no state kept
// between calls; every function takes the open port as an argument.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "board/port_handle.h"
#include "board/wire/thermistor.h"
#include "board/wire/wire_contract.h"

using BoardResult = int;
inline constexpr BoardResult BOARD_OK = 0;
inline constexpr BoardResult BOARD_IO_ERROR = -1;
inline constexpr BoardResult BOARD_NO_REPLY = -2;
inline constexpr BoardResult BOARD_REJECTED = -3;

// --- Serial port ------------------------------------------------------------

// Opens the port exclusively at baudRate, 8 data bits, even parity, 1 stop
// bit, raw binary, XON/XOFF off. On failure returns INVALID_HANDLE_VALUE with
// the cause in the last error (PortLastError).
// On POSIX, "COMn" is looked up in the per-user port directory and falls back
// to /dev/ttyS<n-1>; a name starting with "/" is a device path.
HANDLE OpenBoardPort(const char* portName, std::uint32_t baudRate);

// Closes a port that OpenBoardPort returned (CloseHandle on Win32).
void CloseBoardPort(HANDLE port);

// The thread's last error: errno on POSIX, GetLastError() on Win32. Only
// right after the failed call: any later call may replace it (on Win32
// window-system calls do).
int PortLastError();

// The cause of the last exchange on port that failed with BOARD_IO_ERROR,
// taken as its read or write failed and kept with the port until it is
// closed: what a caller reads after other work. 0 when none failed.
int PortExchangeError(HANDLE port);

// True when lastError is what an exchange fails with once the line is gone
// for good (an adapter unplugged, the far end of a pty closed): such a port
// never works again and is to be closed. Time-outs and refusals are not.
bool PortLineGone(int lastError);

// Serial devices present on this system: device paths on POSIX, COM names
// above COM9 on Windows. The port list names them through DiscoverPorts.
std::vector<std::string> ListSerialDevices();

// --- Command protocol -------------------------------------------------------

// Called between two exchanges of one operation, so that a caller kept
// waiting by a slow board can repaint its windows meanwhile. May be empty.
using BetweenExchanges = std::function<void()>;

BoardResult SendByte(HANDLE port, std::uint8_t value);
BoardResult SendCommand(HANDLE port, std::uint8_t command, std::uint8_t operand,
                        const BetweenExchanges& between = {});
BoardResult LcdStart(HANDLE port);
BoardResult LcdWriteInstruction(HANDLE port, std::uint8_t instruction, const BetweenExchanges& between = {});
BoardResult LcdWriteChar(HANDLE port, std::uint8_t character, const BetweenExchanges& between = {});
BoardResult WritePort(HANDLE port, std::uint8_t value, const BetweenExchanges& between = {});

// --- Board operations ---------------------------------------------------------

// Returns LCD line 0 or 1 as bytes for the board, at most LCD_LINE_MAX long.
// Called for line 0 after the display-on instruction is acknowledged and for
// line 1 after line 0 is sent.
using LcdLineSource = std::function<std::string(int line)>;

// Asked before each command; true ends the update there, between two
// commands, so the board waits for a command again; the update's result is
// then that of the exchanges made.
using StopRequest = std::function<bool()>;

// The LCD update: start, display on, line 0, second-line address, line 1.
// Stops at the first failed exchange and returns its result. stop and
// between may be empty; between is called between every two exchanges.
BoardResult WriteLcd(HANDLE port, const LcdLineSource& lines, const StopRequest& stop = {},
                     const BetweenExchanges& between = {});

// The same update as a success flag: 1 on success, 0 on failure.
BOOL UpdateLcd(HANDLE port, std::string_view line1, std::string_view line2);

// checked[i] is the state of PO4+i. Succeeds without sending when no port is
// open.
BOOL UpdateOutputs(HANDLE port, const std::array<bool, 4>& checked);

// The same, returning the exchange's result (BOARD_OK when no port is open).
BoardResult WriteOutputs(HANDLE port, const std::array<bool, 4>& checked, const BetweenExchanges& between = {});

// The output byte for four check-box states: a checked pin is driven to 0.
std::uint8_t OutputByte(const std::array<bool, 4>& checked);

// Reads a 16-bit sample (low byte first); sample is written only on success.
BoardResult ReadAdc(HANDLE port, std::uint8_t channel, std::uint32_t& sample, const BetweenExchanges& between = {});

// True when result, of an exchange on port, is the I/O error of a line that
// is gone (PortLineGone of the cause kept for port). Asked before the port
// is closed.
inline bool LineGone(HANDLE port, BoardResult result) {
    return result == BOARD_IO_ERROR && PortLineGone(PortExchangeError(port));
}

// --- Temperature conversion ---------------------------------------------------

// The temperature as the dialog shows it ("%4.1f").
std::string FormatTemperature(double celsius);
