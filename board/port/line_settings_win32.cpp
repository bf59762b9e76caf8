// Line settings on Win32: the DCB for 8E1 and time-outs that give every
// read and write a PORT_TIMEOUT_MS total deadline.
#include <windows.h>

#include "board/board_link.h"
#include "board/port/line_settings.h"

bool ConfigureLine(HANDLE port, std::uint32_t baudRate) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port, &dcb)) return false;
    dcb.BaudRate = baudRate;
    dcb.ByteSize = 8;
    dcb.Parity = EVENPARITY;
    dcb.fParity = TRUE;
    dcb.StopBits = ONESTOPBIT;
    // The protocol is binary: with XON/XOFF a 0x11 or 0x13 in LCD text or an
    // ADC sample is swallowed, and a 0x13 from the board stops our output.
    // Wine hands Linux's default IXON on as fOutX, so switch it off here.
    dcb.fBinary = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    if (!SetCommState(port, &dcb)) return false;

    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = PORT_TIMEOUT_MS;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = PORT_TIMEOUT_MS;
    return SetCommTimeouts(port, &timeouts) != FALSE;
}
