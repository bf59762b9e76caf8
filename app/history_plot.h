#pragma once
// The history window's plot: degrees over local time, one column of the
// record a pixel (readings/plot_columns.h), drawn with wxGraphicsContext
// into a picture that is kept until the readings or the view change; a
// paint only copies it, with the mark under the pointer on top.
#include <cstdint>
#include <functional>
#include <optional>

#include <wx/bitmap.h>
#include <wx/window.h>

#include "readings/plot_scale.h"
#include "readings/temperature_record.h"

class wxGraphicsContext;

struct PlotView {
    std::int64_t fromSteadyMs = 0, toSteadyMs = 0;
    ValueSpan values{19.5, 20.5};
    // Wall time minus steady time where the view ends: the time marks' clock.
    std::int64_t wallMinusSteadyMs = 0;
};

class HistoryPlot : public wxWindow {
public:
    HistoryPlot(wxWindow* parent, const TemperatureRecord& record);

    void SetView(const PlotView& view);
    const PlotView& View() const { return m_view; }
    // The readings changed: draw the picture again at the next paint.
    void Invalidate();

    // Where the pointer is over the plot, as a steady time; none when it left.
    std::function<void(std::optional<std::int64_t>)> onPointer;
    // Marks the reading at steadyMs (none: no mark).
    void MarkReading(std::optional<std::int64_t> steadyMs, std::optional<double> celsius);

    // The picture as shown, at the screen's pixels.
    wxBitmap Picture();
    // Draws the whole plot over size (in this window's units).
    void Render(wxGraphicsContext& gc, wxSize size) const;

    // The line's colour in the system's theme.
    static wxColour LineColour();

    // How many times the picture was drawn: redraws happen only for a change.
    unsigned Renders() const { return m_renders; }

private:
    struct Frame;
    Frame Layout(wxGraphicsContext& gc, wxSize size) const;
    void OnPaint(wxPaintEvent& event);
    void OnMotion(wxMouseEvent& event);
    void UpdateCache();

    const TemperatureRecord& m_record;
    PlotView m_view;
    wxBitmap m_cache;
    bool m_dirty = true;
    unsigned m_renders = 0;
    std::optional<std::int64_t> m_markSteady;
    std::optional<double> m_markCelsius;
    wxRect m_area;  // the plotting area of the last picture
};
