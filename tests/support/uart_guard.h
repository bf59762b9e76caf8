#pragma once
// Keeps a test off this machine's own UARTs: every open of /dev/ttyS* in this
// process, by that name or through a link, is recorded, and refused (EACCES)
// when the node exists.
// A name that wrongly falls through to /dev/ttyS<n-1> then shows in the
// record instead of writing to real hardware (a modem, a UPS, a console).
// Linking this file replaces open() and openat() for the whole program.
#include <string>
#include <vector>

// The UART paths opened since the last Forget, as they were asked for.
std::vector<std::string> UartOpensTried();
void ForgetUartOpens();
