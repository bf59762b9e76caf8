/*
 * Plays the board's side of the serial protocol, one received byte at a time. Feed is a small
 * state machine around pending_, which is 0 while a command is expected and otherwise holds the
 * command whose argument comes next. Arguments change the LCD or the outputs, or select the ADC
 * channel to sample, and State copies the outcome into a snapshot.
 */
#include "sim/device_model.h"

#include <cmath>

#include "board/wire/wire_contract.h"
#include "board/wire/thermistor.h"

namespace sim {

std::uint16_t SampleForTemperature(double celsius) {
    // Inverse of TemperatureFromAdc: 1/T = ln(R/R0)/B + 1/T0 and
    // sample = full scale * R / (Rseries + R).
    const double kelvin = celsius + CELSIUS_ZERO_KELVIN;
    if (!(kelvin > 0.0)) return 65535;  // colder than the divider can show (and NaN)
    const double l = THERMISTOR_BETA_KELVIN * (1.0 / kelvin - 1.0 / THERMISTOR_NOMINAL_KELVIN);
    const double seriesRatio = THERMISTOR_SERIES_OHMS / THERMISTOR_NOMINAL_OHMS;
    // Cooling raises l, which shrinks the exponential and raises the sample. At the nominal
    // temperature l is 0, leaving full scale / (1 + seriesRatio).
    const double sample = THERMISTOR_FULL_SCALE / (1.0 + seriesRatio * std::exp(-l));
    // Sample 0 converts to -273 C, so the hottest reading is 1.
    if (!(sample < 65535.0)) return 65535;
    // Together with the upper limit this keeps the rounded value between 1 and 65535, so the cast
    // cannot overflow.
    if (!(sample > 1.0)) return 1;
    return static_cast<std::uint16_t>(std::lround(sample));
}

DeviceModel::DeviceModel(double temperature) : temperature_(temperature) {}

bool DeviceModel::AwaitingAdcChannel() const { return pending_ == CMD_READ_ADC; }

std::uint16_t DeviceModel::Sample(std::uint8_t channel) const {
    // Other channels are not refused; they read as 0.
    return channel == 0 ? SampleForTemperature(temperature_) : 0;
}

std::vector<std::uint8_t> DeviceModel::Feed(std::uint8_t byte) {
    if (pending_ != 0) {
        const std::uint8_t command = pending_;
        // Cleared before the argument is used, so the next byte is a command again. An argument
        // may have any value, even that of a command byte.
        pending_ = 0;
        switch (command) {
            case CMD_READ_ADC: {
                const std::uint16_t s = Sample(byte);
                // The low byte goes first: 0x0234 is sent as 0x34, 0x02 after the acknowledgement.
                return {ACK_ACCEPTED, static_cast<std::uint8_t>(s & 0xFF), static_cast<std::uint8_t>(s >> 8)};
            }
            case CMD_LCD_INSTRUCTION: lcd_.Instruction(byte); break;
            case CMD_LCD_CHAR: lcd_.Data(byte); break;
            case CMD_WRITE_PORT: outputs_ = byte; break;
        }
        return {ACK_ACCEPTED};
    }
    switch (byte) {
        case CMD_LCD_START: lcd_.Instruction(0x01); return {ACK_ACCEPTED};
        case CMD_READ_ADC:
        case CMD_LCD_INSTRUCTION:
        case CMD_LCD_CHAR:
        // The command byte gets its own acknowledgement, before its argument arrives.
        case CMD_WRITE_PORT: pending_ = byte; return {ACK_ACCEPTED};
        default: return {ACK_REJECTED};
    }
}

DeviceState DeviceModel::State() const {
    DeviceState s;
    s.ddram.assign(lcd_.Ddram().begin(), lcd_.Ddram().end());
    s.line1 = lcd_.Line(0);
    s.line2 = lcd_.Line(1);
    s.addressCounter = lcd_.AddressCounter();
    s.displayShift = lcd_.DisplayShift();
    s.twoLine = lcd_.TwoLine();
    s.displayOn = lcd_.DisplayOn();
    s.cursorOn = lcd_.CursorOn();
    s.blinkOn = lcd_.BlinkOn();
    s.outputs = outputs_;
    s.temperature = temperature_;
    s.sample = Sample(0);
    return s;
}

}  // namespace sim
