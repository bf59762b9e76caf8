#pragma once
// Short replies passed on at once. A USB-serial adapter holds a reply of a
// few bytes until its latency timer runs out (16 ms on FTDI's), which makes
// every acknowledged byte cost that much; the driver's ASYNC_LOW_LATENCY flag
// lifts it. Linux only: Windows keeps the setting in the driver's registry
// key (see port_latency.h).
#include "board/port/port_layer.h"

// Sets the flag on an open port. True when it was set here and is to be
// cleared on close; false for a port without it (a pty, a driver that lacks
// it, no permission) or one that had it already, which is left as it is.
bool RequestLowLatency(int fd);

// Clears the flag again, leaving the port's other flags as they are now.
void DropLowLatency(int fd);
