/*
 * Draws the character module from the cells that VisibleCells derives from the device state.
 * SetState stores the new cells, runs the blink timer while a cell blinks, and asks for a repaint
 * when something visible changed. OnPaint then draws the whole panel from cells_ and blinkPhase_,
 * back to front: bezel, glass, cells, glyphs and cursor. CellRect supplies the geometry for all of
 * them, so the picture stays centred if the window is larger than its minimum.
 */
#include "sim/window/lcd_panel.h"

#include <wx/dcbuffer.h>

#include "sim/window/installed_face.h"

namespace sim {
namespace {

// One dot of the 5x8 matrix, in pixels, and the gaps of the module.
constexpr int kDot = 4;
// A cell is 20 by 32 pixels. Glyphs come from a font, so the dots serve as a unit of measure and
// are not drawn one by one.
constexpr int kCellWidth = 5 * kDot;
constexpr int kCellHeight = 8 * kDot;
constexpr int kCellGap = 4;
constexpr int kRowGap = 6;
constexpr int kGlassMargin = 14;
constexpr int kBezel = 10;

const wxColour kBezelColour(40, 44, 40);
const wxColour kGlassColour(170, 200, 60);
const wxColour kCellColour(154, 184, 52);
const wxColour kInkColour(28, 40, 20);

// The board's ROM is Japanese: a face with the half-width katakana and the
// symbols, fixed-width where there is one.
wxFont ChooseGlyphFont() {
    // Capitals fill the 7 dot rows above the cursor row.
    return wxFont(wxFontInfo(wxSize(0, kCellHeight * 6 / 5))
                      .Family(wxFONTFAMILY_TELETYPE)
                      .Bold()
                      .FaceName(FirstInstalledFace(
                          {"IPAGothic", "IPAPGothic", "Noto Sans Mono CJK JP", "VL Gothic", "DejaVu Sans Mono"})));
}

}  // namespace

// The base is default-constructed and Create is called later, so that the background style is in
// place before the native window exists. OnPaint covers the whole area, and an erase before it
// would flicker.
LcdPanel::LcdPanel(wxWindow* parent) : blinkTimer_(this) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // For 16 columns and 2 rows this gives 48 + 320 + 60 = 428 pixels across and 48 + 64 + 6 = 118
    // down. The row gap is counted once, which holds for two rows.
    const wxSize size(
        2 * (kBezel + kGlassMargin) + LcdCells::kColumns * kCellWidth + (LcdCells::kColumns - 1) * kCellGap,
        2 * (kBezel + kGlassMargin) + LcdCells::kRows * kCellHeight + kRowGap);
    Create(parent, wxID_ANY, wxDefaultPosition, size);
    SetMinSize(size);
    font_ = ChooseGlyphFont();
    Bind(wxEVT_PAINT, &LcdPanel::OnPaint, this);
    Bind(wxEVT_TIMER, &LcdPanel::OnBlink, this);
}

void LcdPanel::SetState(const DeviceState& state) {
    LcdCells cells = VisibleCells(state);
    // A running timer is left alone: polls can come faster than its period, and restarting it each
    // time would keep the blink from ever flipping.
    if (cells.blink && !blinkTimer_.IsRunning()) blinkTimer_.Start(410);  // the module's blink period
    if (!cells.blink) blinkTimer_.Stop();
    // The has_value comparisons come before the positions, so by the time cells_.cursor or
    // cells_.blink is dereferenced, both sides are known to hold a value.
    const bool changed =
        cells.glyphs != cells_.glyphs || cells.cursor.has_value() != cells_.cursor.has_value() ||
        (cells.cursor && (cells.cursor->row != cells_.cursor->row || cells.cursor->column != cells_.cursor->column)) ||
        cells.blink.has_value() != cells_.blink.has_value() ||
        (cells.blink && (cells.blink->row != cells_.blink->row || cells.blink->column != cells_.blink->column));
    cells_ = std::move(cells);
    if (changed) Refresh(false);
}

// One tick shows the block and the next the glyph, so a full cycle takes two timer periods.
void LcdPanel::OnBlink(wxTimerEvent&) {
    blinkPhase_ = !blinkPhase_;
    Refresh(false);
}

// Neighbouring cells start 24 pixels apart across and 38 down.
wxRect LcdPanel::CellRect(int row, int column) const {
    const int width = LcdCells::kColumns * kCellWidth + (LcdCells::kColumns - 1) * kCellGap;
    const int height = LcdCells::kRows * kCellHeight + kRowGap;
    const wxSize client = GetClientSize();
    const int left = (client.x - width) / 2;
    const int top = (client.y - height) / 2;
    return wxRect(left + column * (kCellWidth + kCellGap), top + row * (kCellHeight + kRowGap), kCellWidth,
                  kCellHeight);
}

void LcdPanel::DrawGlyph(wxDC& dc, const wxString& glyph, const wxRect& cell) const {
    dc.SetFont(font_);
    wxCoord w = 0, h = 0, descent = 0;
    dc.GetTextExtent(glyph, &w, &h, &descent);
    if (w > cell.width) {
        // Full-width and two-character glyphs are squeezed into the cell.
        wxFont narrow = font_;
        // Scales the height by the ratio of cell to text width, multiplying first to keep
        // precision: a height of 38 with a 30-pixel-wide glyph in a 20-pixel cell gives 25. The
        // text is then measured again, as centring and baseline need the new extents.
        narrow.SetPixelSize(wxSize(0, font_.GetPixelSize().y * cell.width / w));
        dc.SetFont(narrow);
        dc.GetTextExtent(glyph, &w, &h, &descent);
    }
    // The baseline sits on the 7th dot row, as the module's glyphs do.
    const int baseline = cell.y + 7 * kDot;
    // DrawText takes the top left corner, and h - descent is the distance from there down to the
    // baseline.
    dc.DrawText(glyph, cell.x + (cell.width - w) / 2, baseline - (h - descent));
}

void LcdPanel::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();

    const wxRect first = CellRect(0, 0);
    const wxRect last = CellRect(LcdCells::kRows - 1, LcdCells::kColumns - 1);
    // GetBottomRight is the last pixel inside the cell, and this wxRect constructor counts both
    // corners in.
    wxRect glass(first.GetTopLeft(), last.GetBottomRight());
    glass.Inflate(kGlassMargin);
    wxRect bezel = glass;
    bezel.Inflate(kBezel);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kBezelColour));
    dc.DrawRoundedRectangle(bezel, 6);
    dc.SetBrush(wxBrush(kGlassColour));
    dc.DrawRectangle(glass);

    dc.SetTextForeground(kInkColour);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    for (int r = 0; r < LcdCells::kRows; ++r) {
        for (int c = 0; c < LcdCells::kColumns; ++c) {
            const wxRect cell = CellRect(r, c);
            dc.SetBrush(wxBrush(kCellColour));
            dc.DrawRectangle(cell);
            const bool blinkHere = cells_.blink && cells_.blink->row == r && cells_.blink->column == c;
            if (blinkHere && blinkPhase_) {
                dc.SetBrush(wxBrush(kInkColour));
                dc.DrawRectangle(cell);
                // The solid block hides the glyph and the cursor line, so neither is drawn in this
                // phase.
                continue;
            }
            const std::string& glyph = cells_.glyphs[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            if (!glyph.empty() && glyph != " ") DrawGlyph(dc, wxString::FromUTF8(glyph), cell);
            if (cells_.cursor && cells_.cursor->row == r && cells_.cursor->column == c) {
                dc.SetBrush(wxBrush(kInkColour));
                // For a cell starting at y = 0, GetBottom is 31 and the bar covers rows 28 to 31,
                // directly below the glyph's baseline.
                dc.DrawRectangle(cell.x, cell.GetBottom() - kDot + 1, cell.width, kDot);  // the 8th dot row
            }
        }
    }
}

}  // namespace sim
