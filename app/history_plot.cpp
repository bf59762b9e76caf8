/*
 * Draws the record into a cached bitmap and maps the pointer back to a time. New views, resizes
 * and theme changes only mark the cache as out of date; the next paint or Picture() call renders
 * it again through UpdateCache. That render also stores the plotting area, from which OnPaint
 * places the pointer's mark and OnMotion turns an x position into a steady time for onPointer. The
 * owner answers with MarkReading, which repaints without rendering again.
 */
#include "app/history_plot.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/settings.h>

#include "readings/plot_columns.h"
#include "res/translation.h"

// What Layout measures once for a picture: the plotting area inside the label margins, and the
// text height from which Render spaces its labels.
struct HistoryPlot::Frame {
    wxRect area;
    double textHeight = 0;
};

namespace {

// Colours from the theme, so that a dark theme gives a dark plot.
wxColour Blend(const wxColour& a, const wxColour& b, double share) {
    // A share of 0 gives a and 1 gives b. The subtraction is done in int, so it may be negative:
    // from 255 to 0 at 0.15 the result is 216.75, rounded to 217.
    auto mix = [share](unsigned char x, unsigned char y) {
        return static_cast<unsigned char>(std::lround(x + (y - x) * share));
    };
    return wxColour(mix(a.Red(), b.Red()), mix(a.Green(), b.Green()), mix(a.Blue(), b.Blue()));
}

wxColour Background() { return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW); }
wxColour Foreground() { return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT); }
double Luminance(const wxColour& c) { return (0.2126 * c.Red() + 0.7152 * c.Green() + 0.0722 * c.Blue()) / 255; }

}  // namespace

wxColour HistoryPlot::LineColour() {
    // The selection's colour; a dark theme's is too dark on its background,
    // so it is lightened there towards the text's.
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    // Compared by brightness alone, on a scale from 0 to 1: a highlight at 0.30 on a background at
    // 0.15 differs by 0.15, below the limit, and is blended.
    const double contrast = std::abs(Luminance(highlight) - Luminance(Background()));
    return contrast >= 0.25 ? highlight : Blend(highlight, Foreground(), 0.45);
}

namespace {

wxString ValueText(double celsius) { return wxString::Format("%.1f", celsius); }

}  // namespace

HistoryPlot::HistoryPlot(wxWindow* parent, const TemperatureRecord& record)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      m_record(record) {
    // Painted whole every time: no erase first, so no flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &HistoryPlot::OnPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        Invalidate();
        event.Skip();
    });
    // Coming in is a position too: the window system gives no motion with it.
    Bind(wxEVT_MOTION, &HistoryPlot::OnMotion, this);
    Bind(wxEVT_ENTER_WINDOW, &HistoryPlot::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
        if (onPointer) onPointer(std::nullopt);
    });
    Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
        Invalidate();
        event.Skip();
    });
}

void HistoryPlot::SetView(const PlotView& view) {
    m_view = view;
    Invalidate();
}

// Refresh only queues a paint, so several calls before the next one cost a single render.
void HistoryPlot::Invalidate() {
    m_dirty = true;
    Refresh(false);
}

void HistoryPlot::MarkReading(std::optional<std::int64_t> steadyMs, std::optional<double> celsius) {
    // Pointer moves that stay on the same reading end here without a repaint. A changed mark
    // leaves m_dirty alone, because the mark is not part of the cached picture.
    if (steadyMs == m_markSteady && celsius == m_markCelsius) return;
    m_markSteady = steadyMs;
    m_markCelsius = celsius;
    Refresh(false);
}

// The margins come from sample texts as wide as the labels are expected to be. With a value 30
// wide, a time 48 wide and text 15 high, pad is 5 and the margins are 40 left, 12 top, 29 right
// and 25 bottom, so a 400 by 200 window leaves an area of 331 by 163. The area never falls below 1
// by 1, however small the window.
HistoryPlot::Frame HistoryPlot::Layout(wxGraphicsContext& gc, wxSize size) const {
    gc.SetFont(GetFont(), Foreground());
    double valueWidth = 0, textHeight = 0, timeWidth = 0;
    gc.GetTextExtent("-00.0", &valueWidth, &textHeight);
    gc.GetTextExtent("00:00:00", &timeWidth, nullptr);
    const int pad = std::max(3, static_cast<int>(textHeight / 3));
    const int left = static_cast<int>(valueWidth) + 2 * pad;
    const int top = static_cast<int>(textHeight / 2) + pad;
    const int right = static_cast<int>(timeWidth / 2) + pad;
    const int bottom = static_cast<int>(textHeight) + 2 * pad;
    return {wxRect(left, top, std::max(1, size.x - left - right), std::max(1, size.y - top - bottom)), textHeight};
}

void HistoryPlot::Render(wxGraphicsContext& gc, wxSize size) const {
    const Frame frame = Layout(gc, size);
    const wxRect& area = frame.area;
    const wxColour background = Background(), foreground = Foreground();
    gc.SetBrush(wxBrush(background));
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.DrawRectangle(0, 0, size.x, size.y);

    const ValueSpan values = m_view.values;
    // A flat or reversed span counts as one degree, and below an empty period as one millisecond,
    // so the mappings never divide by zero.
    const double valueRange = values.high > values.low ? values.high - values.low : 1;
    const double timeRange = std::max<double>(1, static_cast<double>(m_view.toSteadyMs - m_view.fromSteadyMs));
    // y grows downwards, so the high end of the span lies at the area's top: with 19.5 to 20.5,
    // 20.0 falls at half the height.
    auto yOf = [&](double celsius) { return area.y + area.height * (values.high - celsius) / valueRange; };
    auto xOf = [&](std::int64_t steadyMs) {
        return area.x + area.width * static_cast<double>(steadyMs - m_view.fromSteadyMs) / timeRange;
    };

    // Grid and marks: degrees on the left, local times below.
    const wxColour grid = Blend(background, foreground, 0.15);
    gc.SetPen(wxPen(grid, 1));
    // One mark for every 2.5 text heights at most as a target: 163 pixels with text 15 high ask
    // for 4. The time marks are counted in the same way from the width of a time.
    const int valueMarks = std::max(2, static_cast<int>(area.height / (frame.textHeight * 2.5)));
    for (double v : ValueMarks(values, valueMarks)) {
        // The half unit puts a line of width 1 on the middle of a pixel row instead of across two
        // rows, which would blur it.
        const double y = std::round(yOf(v)) + 0.5;
        gc.StrokeLine(area.x, y, area.GetRight() + 1, y);
        const wxString text = ValueText(v);
        double w = 0, h = 0;
        gc.GetTextExtent(text, &w, &h);
        gc.DrawText(text, area.x - w - frame.textHeight / 3, y - h / 2);
    }
    double timeWidth = 0;
    gc.GetTextExtent("00:00:00", &timeWidth, nullptr);
    const int timeMarks = std::max(2, static_cast<int>(area.width / (timeWidth * 1.8)));
    // Marks are chosen in wall time and moved back to steady time for drawing. Both ways must use
    // the same difference, or the labels would drift from the readings.
    const TimeMarks marks = TimeMarksBetween(m_view.fromSteadyMs + m_view.wallMinusSteadyMs,
                                             m_view.toSteadyMs + m_view.wallMinusSteadyMs, timeMarks);
    for (std::int64_t wall : marks.wallMs) {
        const double x = std::round(xOf(wall - m_view.wallMinusSteadyMs)) + 0.5;
        gc.StrokeLine(x, area.y, x, area.GetBottom() + 1);
        const wxString text = wxString::FromUTF8(TimeMarkText(wall, marks.stepMs));
        double w = 0;
        gc.GetTextExtent(text, &w, nullptr);
        gc.DrawText(text, x - w / 2, area.GetBottom() + frame.textHeight / 3);
    }
    gc.SetPen(wxPen(Blend(background, foreground, 0.45), 1));
    gc.SetBrush(*wxTRANSPARENT_BRUSH);
    gc.DrawRectangle(area.x + 0.5, area.y + 0.5, area.width, area.height);

    // The line through the middle of each column's readings, never across a
    // break, and the spread of a column's readings as a bar of one pixel:
    // spikes stay visible, and a jagged history costs no more to draw than
    // a smooth one (a stroke's cost grows with its turns; bars are one fill).
    const auto columns = PlotColumns(m_record, m_view.fromSteadyMs, m_view.toSteadyMs, area.width);
    wxGraphicsPath path = gc.CreatePath();
    wxGraphicsPath bars = gc.CreatePath();
    bool any = false;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const ReadingSummary& r = columns[c].readings;
        // An empty column does not end the path. Whether the line goes on across it is decided by
        // the joined flag of the next column that has values.
        if (r.values == 0) continue;
        any = true;
        const double x = area.x + static_cast<double>(c) + 0.5;
        const double top = yOf(r.max), bottom = yOf(r.min);
        const double middle = (top + bottom) / 2;
        if (columns[c].joined) {
            path.AddLineToPoint(x, middle);
        } else {
            // A reading alone still shows: a dash of one pixel.
            path.MoveToPoint(x - 0.5, middle);
            path.AddLineToPoint(x + 0.5, middle);
        }
        // A spread of one unit or less is already covered by the line, which is two wide.
        if (bottom - top > 1) bars.AddRectangle(x - 0.5, top, 1, bottom - top);
    }
    // With a fixed scale, readings can lie above or below the span, and yOf then gives places
    // outside the area. The extra unit takes in the frame's far edges.
    gc.Clip(area.x, area.y, area.width + 1, area.height + 1);
    gc.SetPen(wxPen(LineColour(), 2));
    gc.StrokePath(path);
    // The brush has been transparent since the frame was drawn, so without this the bars would not
    // show.
    gc.SetBrush(wxBrush(LineColour()));
    gc.FillPath(bars);
    gc.ResetClip();
    if (!any) {
        const wxString text = wxString::FromUTF8(Tr("No readings in this period"));
        double w = 0, h = 0;
        gc.GetTextExtent(text, &w, &h);
        gc.DrawText(text, area.x + (area.width - w) / 2, area.y + (area.height - h) / 2);
    }
}

void HistoryPlot::UpdateCache() {
    const wxSize size = GetClientSize();
    // m_dirty stays as it is here, so a window without a size yet is drawn once it has one.
    if (size.x <= 0 || size.y <= 0) return;
    const double scale = GetContentScaleFactor();
    // The scale factor is compared as well: a window moved to a screen of another density keeps
    // its logical size but needs other pixels.
    if (!m_dirty && m_cache.IsOk() && m_cache.GetLogicalSize() == wxSize(size) && m_cache.GetScaleFactor() == scale) {
        return;
    }
    m_cache = wxBitmap();
    m_cache.CreateWithDIPSize(size, scale);
    wxMemoryDC dc(m_cache);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (gc) {
        // Where the pointer maps to, for the picture now shown.
        m_area = Layout(*gc, size).area;
        Render(*gc, size);
        ++m_renders;
    }
    // The order matters: the context draws through dc, so it must be finished before the bitmap is
    // taken out of dc, and the bitmap must be out before another dc can use it.
    gc.reset();
    dc.SelectObject(wxNullBitmap);
    m_dirty = false;
}

wxBitmap HistoryPlot::Picture() {
    UpdateCache();
    return m_cache;
}

void HistoryPlot::OnPaint(wxPaintEvent&) {
    UpdateCache();
    // Made before the first return, since a paint handler has to create its paint DC even when
    // there is nothing to draw.
    wxAutoBufferedPaintDC dc(this);
    if (!m_cache.IsOk()) return;
    dc.DrawBitmap(m_cache, 0, 0);
    // The comparison of the times also keeps the division below from having a zero divisor.
    if (!m_markSteady || !m_markCelsius || m_view.toSteadyMs <= m_view.fromSteadyMs) return;
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return;
    const double x = m_area.x + m_area.width * static_cast<double>(*m_markSteady - m_view.fromSteadyMs) /
                                    static_cast<double>(m_view.toSteadyMs - m_view.fromSteadyMs);
    const ValueSpan v = m_view.values;
    const double y = m_area.y + m_area.height * (v.high - *m_markCelsius) / std::max(1e-9, v.high - v.low);
    gc->SetPen(wxPen(Blend(Background(), Foreground(), 0.5), 1, wxPENSTYLE_DOT));
    gc->StrokeLine(x, m_area.y, x, m_area.GetBottom());
    gc->SetPen(wxPen(Foreground(), 1));
    gc->SetBrush(wxBrush(LineColour()));
    gc->DrawEllipse(x - 3.5, y - 3.5, 7, 7);
}

void HistoryPlot::OnMotion(wxMouseEvent& event) {
    event.Skip();
    // The area has no width until a first picture exists, and until then no position can be worked
    // out.
    if (!onPointer || m_area.width <= 0) return;
    const int x = event.GetPosition().x;
    // Only the sides count: above or below the area, but still inside the window, the pointer goes
    // on reading times.
    if (x < m_area.x || x > m_area.GetRight()) {
        onPointer(std::nullopt);
        return;
    }
    // With the area starting at 40 and 331 wide, x = 206 gives 166/331, or 150453 ms into a
    // five-minute view. GetRight() is the last pixel inside, so the share stays below 1.
    const double share = static_cast<double>(x - m_area.x) / m_area.width;
    onPointer(m_view.fromSteadyMs +
              static_cast<std::int64_t>(share * static_cast<double>(m_view.toSteadyMs - m_view.fromSteadyMs)));
}
