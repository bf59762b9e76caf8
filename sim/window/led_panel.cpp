/*
 * Draws a row of labelled LEDs from the output byte last given to SetOutputs. A changed byte
 * triggers a repaint, and OnPaint asks IsLit for each pin in the label table to choose between lit
 * and dark colours.
 */
#include "sim/window/led_panel.h"

#include <memory>

#include <wx/dcbuffer.h>
#include <wx/graphics.h>

namespace sim {
namespace {

constexpr int kLeds = 4;
constexpr int kSlot = 96;  // width per LED and its label
constexpr int kRadius = 13;
constexpr int kTop = 8;

// Left to right as the board and the program's dialog have them.
constexpr struct {
    // The table's order is the drawing order, and pin is the bit number handed to IsLit, so the
    // two can differ from the array index.
    int pin;
    const char* label;
} kLedLabels[kLeds] = {{4, "D4(PO4)"}, {5, "D3(PO5)"}, {6, "D2(PO6)"}, {7, "D1(PO7)"}};

}  // namespace

// Created in two steps so that the background style is set before the native window exists.
LedPanel::LedPanel(wxWindow* parent) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, wxID_ANY);
    const int labelHeight = GetCharHeight();
    // The sum follows the drawing in OnPaint: top margin, LED, a gap of 8, the label and 4 pixels
    // below it. A change there has to be repeated here.
    const wxSize size(kLeds * kSlot, kTop + 2 * kRadius + 8 + labelHeight + 4);
    SetMinSize(size);
    SetSize(size);
    Bind(wxEVT_PAINT, &LedPanel::OnPaint, this);
}

void LedPanel::SetOutputs(std::uint8_t outputs) {
    // PollBoard passes the outputs on each poll, so the same value must not cost a repaint.
    if (outputs == outputs_) return;
    outputs_ = outputs;
    Refresh(false);
}

void LedPanel::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    // Without a graphics context the cleared background is all that is shown.
    if (!gc) return;
    gc->SetFont(GetFont(), GetForegroundColour());
    const int left = (GetClientSize().x - kLeds * kSlot) / 2;
    for (int i = 0; i < kLeds; ++i) {
        const int cx = left + i * kSlot + kSlot / 2;
        const int cy = kTop + kRadius;
        const bool lit = IsLit(kLedLabels[i].pin);
        if (lit) {
            // The glow around a lit LED.
            const int glow = kRadius + 8;
            gc->SetPen(*wxTRANSPARENT_PEN);
            // The outer colour has alpha 0, so the glow fades into the background without an edge.
            gc->SetBrush(gc->CreateRadialGradientBrush(cx, cy, cx, cy, glow, wxColour(255, 60, 40, 150),
                                                       wxColour(255, 60, 40, 0)));
            gc->DrawEllipse(cx - glow, cy - glow, 2 * glow, 2 * glow);
        }
        const wxColour centre = lit ? wxColour(255, 200, 180) : wxColour(110, 30, 30);
        const wxColour edge = lit ? wxColour(230, 20, 10) : wxColour(60, 12, 12);
        gc->SetPen(wxPen(wxColour(30, 30, 30), 2));
        // The gradient starts 3 pixels up and left of the centre, which gives the LED a rounded
        // look.
        gc->SetBrush(gc->CreateRadialGradientBrush(cx - 3, cy - 3, cx, cy, kRadius, centre, edge));
        gc->DrawEllipse(cx - kRadius, cy - kRadius, 2 * kRadius, 2 * kRadius);

        const wxString label(kLedLabels[i].label);
        wxDouble w = 0, h = 0;
        gc->GetTextExtent(label, &w, &h);
        gc->DrawText(label, cx - w / 2, kTop + 2 * kRadius + 8);
    }
}

}  // namespace sim
