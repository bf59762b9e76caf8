/*
 * Estimates how long a full LCD update takes when every reply is delayed, and gives the UART's
 * four-character time-out, both at 38400 bit/s.
 */
#include "board/port_latency.h"

#include <cstdio>

#include "board/board_link.h"
#include "res/translation.h"

std::string LatencyCostText(double ms) {
    // 165 acknowledged bytes, each reply held; two characters each on the wire.
    constexpr int kExchanges = 165;
    const double wire = kExchanges * 2.0 * BITS_PER_CHARACTER / 38400;
    // A 16 ms delay adds 165 * 16 / 1000 = 2.64 s.
    const double seconds = wire + kExchanges * ms / 1000.0;
    char total[32], onWire[32];
    std::snprintf(total, sizeof total, "%.1f", seconds);
    std::snprintf(onWire, sizeof onWire, "%.1f", wire);
    return TrFormat("a full LCD update takes about {0} s ({1} s on the wire)", {total, onWire});
}

double CharacterTimeoutMs() { return 4.0 * BITS_PER_CHARACTER * 1000 / 38400; }
