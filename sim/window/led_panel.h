#pragma once
// The four LEDs on PO4-PO7. A pin driven to 0 lights its LED.
#include <cstdint>

#include <wx/window.h>

#include "sim/device_model.h"

namespace sim {

class LedPanel : public wxWindow {
public:
    explicit LedPanel(wxWindow* parent);

    void SetOutputs(std::uint8_t outputs);
    bool IsLit(int pin) const { return PinLit(outputs_, pin); }  // pin 4..7

private:
    void OnPaint(wxPaintEvent& event);

    std::uint8_t outputs_ = 0xF0;
};

}  // namespace sim
