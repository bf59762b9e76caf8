#include <cmath>
#include <cstdio>

#include "board_link.h"

double TemperatureFromAdc(std::uint32_t sample) {
    // NTC thermistor (B = 3435 K, 10 kOhm at 298 K) below a 10 kOhm resistor
    // on the 5 V supply. Sample 0 gives ln(0) = -inf and so exactly -273:
    // floating-point exceptions are masked, nothing traps.
    const double volts = sample * (5.0 / 65536.0);
    const double ohms = (volts * 10000.0) / (5.0 - volts);
    const double lnRatio = std::log(ohms) - std::log(10000.0);
    return 1.0 / (lnRatio * (1.0 / 3435.0) + 1.0 / 298.0) - 273.0;
}

std::string FormatTemperature(double celsius) {
    char text[64];
    std::snprintf(text, sizeof text, "%4.1f", celsius);
    return text;
}
