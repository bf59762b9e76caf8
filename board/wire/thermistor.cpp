#include <cmath>

#include "board/wire/thermistor.h"

double TemperatureFromAdc(std::uint32_t sample) {
    // Sample 0 gives ln(0) = -inf and so exactly -273: floating-point
    // exceptions are masked, nothing traps.
    const double volts = sample * (THERMISTOR_SUPPLY_VOLTS / THERMISTOR_FULL_SCALE);
    const double ohms = (volts * THERMISTOR_SERIES_OHMS) / (THERMISTOR_SUPPLY_VOLTS - volts);
    const double lnRatio = std::log(ohms) - std::log(THERMISTOR_NOMINAL_OHMS);
    return 1.0 / (lnRatio * (1.0 / THERMISTOR_BETA_KELVIN) + 1.0 / THERMISTOR_NOMINAL_KELVIN) - CELSIUS_ZERO_KELVIN;
}
