#pragma once
// The 16x2 character module as it looks: dark dots on a lit panel, every
// 5x8 cell a slightly darker block.
#include <wx/timer.h>
#include <wx/window.h>

#include "sim/view/lcd_cells.h"

namespace sim {

class LcdPanel : public wxWindow {
public:
    explicit LcdPanel(wxWindow* parent);

    void SetState(const DeviceState& state);
    const LcdCells& Cells() const { return cells_; }
    const wxFont& GlyphFont() const { return font_; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnBlink(wxTimerEvent& event);
    wxRect CellRect(int row, int column) const;
    void DrawGlyph(wxDC& dc, const wxString& glyph, const wxRect& cell) const;

    LcdCells cells_;
    wxFont font_;
    wxTimer blinkTimer_;
    bool blinkPhase_ = false;
};

}  // namespace sim
