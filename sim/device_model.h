#pragma once
// The board's firmware as a pure state machine: one received byte in, the
// reply bytes out. No I/O and no time; the virtual board adds those.
#include <cstdint>
#include <vector>

#include "sim/device_types.h"
#include "sim/hd44780.h"

namespace sim {

// The ADC sample whose conversion gives the temperature (inverse of
// TemperatureFromAdc, rounded, kept within 0..65535).
std::uint16_t SampleForTemperature(double celsius);

// The temperatures the thermistor's divider and the 16-bit ADC carry to the
// tenth of a degree the program shows; beyond them the steps grow coarse and
// the program shows something else.
inline constexpr double kLowestTemperature = -80.0;
inline constexpr double kHighestTemperature = 200.0;

// Within those; false for NaN and the infinities.
inline bool TemperatureInRange(double celsius) {
    return celsius >= kLowestTemperature && celsius <= kHighestTemperature;
}

// Whether the output value lights the LED on pin (4 to 7): a pin driven to 0.
inline bool PinLit(std::uint8_t outputs, int pin) { return (outputs & (1u << pin)) == 0; }

class DeviceModel {
public:
    explicit DeviceModel(double temperature = 25.0);

    // Executes one byte from the program and returns what the board answers.
    std::vector<std::uint8_t> Feed(std::uint8_t byte);

    // Forgets a command whose operand has not arrived, as the firmware does
    // after it refused a byte.
    void Abandon() { pending_ = 0; }

    // True when the next byte is taken as the channel operand of 0xD3.
    bool AwaitingAdcChannel() const;

    void SetTemperature(double celsius) { temperature_ = celsius; }
    double Temperature() const { return temperature_; }
    std::uint16_t Sample(std::uint8_t channel) const;  // channels other than 0 read 0

    const Hd44780& Lcd() const { return lcd_; }
    std::uint8_t Outputs() const { return outputs_; }
    DeviceState State() const;

private:
    Hd44780 lcd_;
    std::uint8_t pending_ = 0;  // command byte waiting for its operand, or 0
    std::uint8_t outputs_ = 0xF0;
    double temperature_;
};

}  // namespace sim
