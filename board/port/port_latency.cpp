#include "board/port/port_latency.h"

#include <cstdio>

#include "board/board_link.h"

std::string LatencyCostText(double ms) {
    // 165 acknowledged bytes, each reply held; two characters each on the wire.
    constexpr int kExchanges = 165;
    const double wire = kExchanges * 2.0 * BITS_PER_CHARACTER / 38400;
    const double seconds = wire + kExchanges * ms / 1000.0;
    char text[96];
    std::snprintf(text, sizeof text, "a full LCD update takes about %.1f s (%.1f s on the wire)", seconds, wire);
    return text;
}

double CharacterTimeoutMs() { return 4.0 * BITS_PER_CHARACTER * 1000 / 38400; }
