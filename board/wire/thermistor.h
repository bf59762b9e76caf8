#pragma once
// The temperature sensor on ADC channel 0: an NTC thermistor below a fixed
// resistor on the supply, sampled as a 16-bit fraction of the supply. The
// program's conversion and the virtual board's inverse both use these.
#include <cstdint>

inline constexpr double THERMISTOR_SUPPLY_VOLTS = 5.0;
inline constexpr double THERMISTOR_FULL_SCALE = 65536.0;  // one more than the largest sample
inline constexpr double THERMISTOR_SERIES_OHMS = 10000.0;
inline constexpr double THERMISTOR_NOMINAL_OHMS = 10000.0;  // at THERMISTOR_NOMINAL_KELVIN
inline constexpr double THERMISTOR_NOMINAL_KELVIN = 298.0;
inline constexpr double THERMISTOR_BETA_KELVIN = 3435.0;
inline constexpr double CELSIUS_ZERO_KELVIN = 273.0;  // as the formula rounds it

// Degrees Celsius for an ADC channel 0 sample.
double TemperatureFromAdc(std::uint32_t sample);
