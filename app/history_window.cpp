/*
 * A frame around the plot that shows a period of the record and writes it out as CSV, PNG or a
 * running log. OnReading is to be called once the new reading is in the record: it logs that
 * reading and, unless the view is paused or hidden, calls UpdateView. UpdateView turns period,
 * pause and fixed scale into a PlotView for the plot and into the figures beside it; the setters
 * store their choice, bring their controls into line and end there too. The plot reports the
 * pointer through OnPointer, which looks up the nearest reading and marks it.
 */
#include "app/history_window.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/stattext.h>

#include "app/dialog_builder.h"
#include "app/history_plot.h"
#include "app/message_box.h"
#include "app/platform_window.h"
#include "app/program_icon.h"
#include "readings/iso_time.h"
#include "readings/png_image.h"
#include "readings/reading_csv.h"
#include "res/dialog_templates.h"
#include "res/translation.h"

namespace {

wxString U(std::string_view utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

std::string Degrees(double celsius) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", celsius);
    return text;
}

// Milliseconds counted from the system clock's epoch, which is how the record's wall times are
// read throughout this window.
std::chrono::system_clock::time_point AtWall(std::int64_t wallMs) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(wallMs));
}

std::string ClockText(std::int64_t wallMs) {
    const LocalTime t = LocalTimeOf(AtWall(wallMs));
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

// A file name as the dialogs give it, for the standard library on every platform.
std::filesystem::path PathOf(const wxString& name) {
    // The char8_t string makes std::filesystem take the bytes as UTF-8. A plain char string would
    // be read in the platform's narrow encoding, which on Windows can garble Japanese names.
    const wxScopedCharBuffer utf8 = name.utf8_str();
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.length()));
}

wxString NameOf(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return wxString::FromUTF8(reinterpret_cast<const char*>(utf8.data()), utf8.size());
}

// A limit as typed; none unless it is a number ("," taken as the decimal point).
std::optional<double> LimitIn(const wxTextCtrl& entry) {
    std::string text = entry.GetValue().utf8_string();
    std::replace(text.begin(), text.end(), ',', '.');
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod leaves end at the start when it finds no number. It also accepts "inf" and "nan" and
    // gives infinity on overflow; isfinite turns those away.
    if (end == text.c_str() || !std::isfinite(value)) return std::nullopt;
    while (*end == ' ') ++end;
    // Only spaces may follow the number: "21 " is a limit, "21 C" is not.
    if (*end != '\0') return std::nullopt;
    return value;
}

// A period's length. Everything recorded has no fixed length and gives 0, so callers must treat it
// separately.
std::int64_t PeriodMs(HistoryWindow::Period period) {
    switch (period) {
        case HistoryWindow::Period::FiveMinutes: return 5 * 60'000;
        case HistoryWindow::Period::Hour: return 3'600'000;
        case HistoryWindow::Period::Day: return 24 * 3'600'000LL;
        case HistoryWindow::Period::All: break;
    }
    return 0;
}

}  // namespace

HistoryWindow::HistoryWindow(wxWindow* owner, const TemperatureRecord& record)
    : wxFrame(owner, wxID_ANY, U(Tr("Temperature history"))), m_record(record) {
    SetIcons(ProgramIcons());
    TakeInputBesideModalDialog(*this);
    BuildControls();
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        // Closed, it is only hidden: the history and the log go on.
        if (!event.CanVeto()) {
            event.Skip();
            return;
        }
        event.Veto();
        Hide();
    });
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        if (event.IsShown()) UpdateView();
        event.Skip();
    });
    Bind(wxEVT_CHAR_HOOK, &HistoryWindow::OnCharHook, this);
    m_reportLater.SetOwner(this);
    // Bound without an id, so it answers each timer event this frame receives. A second timer
    // owned by the frame would need ids to tell the two apart.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (m_failedLog) ReportFileError(m_failedLog->first, m_failedLog->second);
        m_failedLog.reset();
    });
    // Has to follow BuildControls, whose plot and labels it fills. It gives the plot a view before
    // the window is first shown.
    UpdateView();
}

void HistoryWindow::BuildControls() {
    auto* panel = new wxPanel(this);
    // The dialog's face and its dialog units.
    panel->SetFont(DialogFont(res::kMainDialog));
    // Converted after SetFont, because dialog units are taken from the panel's font.
    const wxSize gap = panel->ConvertDialogToPixels(wxSize(4, 4));
    const wxSize margin = panel->ConvertDialogToPixels(wxSize(7, 7));

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticText(panel, wxID_ANY, U(Tr("&Show:"))), 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, gap.x);
    m_periodList = new wxChoice(panel, wxID_ANY);
    // An entry's position is its Period value: the handler below and ShowPeriod cast between the
    // two, so the order here and in Period must change together.
    for (const char* entry : {Tr("Last 5 minutes"), Tr("Last hour"), Tr("Last 24 hours"), Tr("Everything recorded")}) {
        m_periodList->Append(U(entry));
    }
    m_periodList->SetSelection(static_cast<int>(m_period));
    m_periodList->Bind(wxEVT_CHOICE,
                       [this](wxCommandEvent&) { ShowPeriod(static_cast<Period>(m_periodList->GetSelection())); });
    top->Add(m_periodList, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, margin.x);
    m_pause = new wxCheckBox(panel, wxID_ANY, U(Tr("&Pause")));
    m_pause->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { SetPaused(m_pause->IsChecked()); });
    top->Add(m_pause, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, margin.x);
    m_fixedBox = new wxCheckBox(panel, wxID_ANY, U(Tr("&Fixed scale from")));
    top->Add(m_fixedBox, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, gap.x);
    // Plain entries: GTK's spin buttons ask for more room at their first
    // showing than they report beforehand in some faces.
    auto limit = [&](const char* value) {
        auto* entry = new wxTextCtrl(panel, wxID_ANY, value, wxDefaultPosition,
                                     wxSize(panel->ConvertDialogToPixels(wxSize(30, 0)).x, -1), wxTE_RIGHT);
        // Disabled until a fixed scale is in force; SetFixedScale switches both entries.
        entry->Disable();
        return entry;
    };
    m_low = limit("15.0");
    m_high = limit("30.0");
    top->Add(m_low, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, gap.x);
    top->Add(new wxStaticText(panel, wxID_ANY, U(Tr("to"))), 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, gap.x);
    top->Add(m_high, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, gap.x);
    top->Add(new wxStaticText(panel, wxID_ANY, U("°C")), 0, wxALIGN_CENTRE_VERTICAL);
    // Captures only this, so the copies in the handlers stay valid after BuildControls returns. If
    // either text is no number, the scale in force stays and the text is left for correction.
    auto fixedChanged = [this] {
        const std::optional<double> low = LimitIn(*m_low), high = LimitIn(*m_high);
        if (!m_fixedBox->IsChecked()) {
            SetFixedScale(std::nullopt);
        } else if (low && high) {
            SetFixedScale(ValueSpan{*low, *high});
        }
    };
    m_fixedBox->Bind(wxEVT_CHECKBOX, [fixedChanged](wxCommandEvent&) { fixedChanged(); });
    // Taken when typed in whole: Enter, or the focus leaving the entry.
    for (wxTextCtrl* entry : {m_low, m_high}) {
        entry->Bind(wxEVT_KILL_FOCUS, [fixedChanged](wxFocusEvent& event) {
            fixedChanged();
            event.Skip();
        });
        entry->Bind(wxEVT_CHAR_HOOK, [fixedChanged](wxKeyEvent& event) {
            if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) fixedChanged();
            event.Skip();
        });
    }

    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    m_plot = new HistoryPlot(panel, m_record);
    // The plot measures its labels and margins with its own font, so it needs the panel's face set
    // here.
    m_plot->SetFont(panel->GetFont());
    m_plot->SetMinSize(panel->ConvertDialogToPixels(wxSize(300, 140)));
    m_plot->onPointer = [this](std::optional<std::int64_t> steadyMs) { OnPointer(steadyMs); };
    middle->Add(m_plot, 1, wxEXPAND | wxRIGHT, margin.x);
    auto* side = new wxBoxSizer(wxVERTICAL);
    // Plain text, so that a screen reader reads the figures.
    m_figures = new wxStaticText(panel, wxID_ANY, wxString());
    side->Add(m_figures, 0, wxBOTTOM, margin.y);
    m_pointer = new wxStaticText(panel, wxID_ANY, U(Tr("Point at the plot\nto read a value.")));
    side->Add(m_pointer, 0);
    // A least width keeps the plot from changing its size between short and longer figures.
    side->SetMinSize(panel->ConvertDialogToPixels(wxSize(80, 0)));
    middle->Add(side, 0, wxEXPAND);

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    auto button = [&](int id, const char* text) {
        auto* b = new wxButton(panel, id, U(text));
        bottom->Add(b, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, gap.x);
        return b;
    };
    button(kSaveCsvId, Tr("Save as &CSV..."))->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSaveCsvButton(); });
    m_logButton = button(kLogId, Tr("&Log to file..."));
    m_logButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnLogButton(); });
    button(kSavePngId, Tr("Save as P&NG..."))->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSavePngButton(); });
    // A long path is shortened in the middle rather than widening the window.
    m_logState = new wxStaticText(panel, wxID_ANY, U(Tr("Not logging to a file.")), wxDefaultPosition,
                                  wxDefaultSize, wxST_ELLIPSIZE_MIDDLE | wxST_NO_AUTORESIZE);
    m_logState->SetMinSize(panel->ConvertDialogToPixels(wxSize(100, -1)));
    bottom->Add(m_logState, 1, wxALIGN_CENTRE_VERTICAL | wxLEFT, margin.x);

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(top, 0, wxEXPAND | wxALL, margin.x);
    all->Add(middle, 1, wxEXPAND | wxLEFT | wxRIGHT, margin.x);
    all->Add(bottom, 0, wxEXPAND | wxALL, margin.x);
    panel->SetSizer(all);
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(panel, 1, wxEXPAND);
    // Fits the frame to the texts as they are now and makes that its least size; FitContents
    // raises it when a text outgrows its place.
    SetSizerAndFit(frameSizer);
}

void HistoryWindow::OnReading() {
    if (m_log.IsOpen()) {
        // The newest reading is the one before End(), so with a log open the record must not be
        // empty here.
        const Reading r = m_record.At(m_record.End() - 1);
        const std::error_code error = m_log.Append(ReadingCsvRow(LocalTimestamp(AtWall(r.time.wallMs)), r.sample));
        if (error) {
            const std::filesystem::path path = m_log.Path();
            SetLogState(U(TrFormat("Logging stopped: {0} could not be written ({1}). The readings are kept here.",
                                   {NameOf(path).utf8_string(), error.message()})));
            m_logButton->SetLabel(U(Tr("&Log to file...")));
            // After the tick: a box held open inside it would stop the readings.
            // A timer, not CallAfter: it also fires inside another handler's loop.
            m_failedLog = {path, error};
            m_reportLater.StartOnce(1);
        }
    }
    // Paused, the view stays where it is; hidden, it is brought up to date when shown.
    if (!m_paused && IsShown()) UpdateView();
}

void HistoryWindow::ShowPeriod(Period period) {
    m_period = period;
    // Setting the selection from code sends no choice event, so this does not call back into
    // ShowPeriod.
    m_periodList->SetSelection(static_cast<int>(period));
    UpdateView();
}

void HistoryWindow::SetPaused(bool paused) {
    // Set before the early return, so that the box agrees with the state even when a call changes
    // nothing. SetValue sends no event.
    m_pause->SetValue(paused);
    if (paused == m_paused) return;
    m_paused = paused;
    // Pins the view's end to the newest reading. Resuming needs no counterpart, since UpdateView
    // then goes back to the newest one. Only the view is held: OnReading goes on logging.
    if (paused && !m_record.Empty()) m_pausedAtMs = m_record.At(m_record.End() - 1).time.steadyMs;
    UpdateView();
}

void HistoryWindow::SetFixedScale(std::optional<ValueSpan> span) {
    // Limits typed in reverse are exchanged, 30 to 15 becoming 15 to 30. Then a span under a tenth
    // is widened upwards, 20.0 to 20.0 becoming 20.0 to 20.1, so that the plot has a range to
    // divide by.
    if (span && span->high < span->low) std::swap(span->low, span->high);
    if (span && span->high - span->low < 0.1) span->high = span->low + 0.1;
    m_fixed = span;
    m_fixedBox->SetValue(span.has_value());
    if (span) {
        // Shows the limits as they were taken, in order and with one decimal. ChangeValue, unlike
        // SetValue, sends no text event.
        m_low->ChangeValue(wxString::FromUTF8(Degrees(span->low)));
        m_high->ChangeValue(wxString::FromUTF8(Degrees(span->high)));
    }
    m_low->Enable(span.has_value());
    m_high->Enable(span.has_value());
    UpdateView();
}

void HistoryWindow::UpdateView() {
    PlotView view;
    if (m_record.Empty()) {
        view.fromSteadyMs = 0;
        // Without readings the axis starts at 0 and spans the period, or one minute for everything
        // recorded, whose length is 0.
        view.toSteadyMs = std::max<std::int64_t>(PeriodMs(m_period), 60'000);
        view.values = m_fixed.value_or(m_lastSpan);
        m_plot->SetView(view);
        UpdateFigures(0, 0);
        return;
    }
    const Reading newest = m_record.At(m_record.End() - 1);
    // Paused, the end stays where it was pinned, though a newly chosen period still moves the
    // start.
    view.toSteadyMs = m_paused ? m_pausedAtMs : newest.time.steadyMs;
    if (m_period == Period::All) {
        view.fromSteadyMs = m_record.At(m_record.First()).time.steadyMs;
        // A single reading still gets a minute around it.
        view.toSteadyMs = std::max(view.toSteadyMs, view.fromSteadyMs + 60'000);
    } else {
        view.fromSteadyMs = view.toSteadyMs - PeriodMs(m_period);
    }
    const std::uint64_t begin = m_record.FirstAtOrAfter(view.fromSteadyMs);
    // The end index is exclusive, so the search starts one millisecond later: with a reading at
    // 300000 ms, looking from 300001 ms puts it inside the range.
    const std::uint64_t end = m_record.FirstAtOrAfter(view.toSteadyMs + 1);
    // The time marks read the clock of the view's last reading.
    const Reading last = end > m_record.First() ? m_record.At(end - 1) : newest;
    // A reading at wall 1000000 and steady 40000 gives 960000, which added to a steady time yields
    // its wall time. The wall clock may be set while the program runs, so the difference is taken
    // anew for each view.
    view.wallMinusSteadyMs = last.time.wallMs - last.time.steadyMs;
    const ReadingSummary summary = m_record.Summarize(begin, end);
    // A period without values keeps the last scale, so the axis does not jump when readings fail
    // for a while.
    if (summary.values > 0) m_lastSpan = AutoScale(summary.min, summary.max);
    view.values = m_fixed.value_or(m_lastSpan);
    m_plot->SetView(view);
    UpdateFigures(begin, end);
}

void HistoryWindow::UpdateFigures(std::uint64_t begin, std::uint64_t end) {
    const ReadingSummary summary = m_record.Summarize(begin, end);
    wxString text;
    // Also catches an empty range, including the 0, 0 passed for an empty record, so end - 1 below
    // is a reading that exists.
    if (summary.values == 0) {
        text = U(Tr("No readings in this period."));
    } else {
        // The last reading of the period, not of the record: paused, it is the one at the pinned
        // end. It may lack a value while earlier ones have some, hence the separate text.
        const Reading last = m_record.At(end - 1);
        const std::string current = last.sample ? TrFormat("{0} °C", {Degrees(last.celsius)}) : std::string(Tr("no reading"));
        text = U(TrFormat("Current: {0}\nMinimum: {1} °C\nMaximum: {2} °C\nMean: {3} °C",
                          {current, Degrees(summary.min), Degrees(summary.max), Degrees(summary.Mean())}));
    }
    if (m_figures->GetLabel() != text) {
        m_figures->SetLabel(text);
        FitContents(*m_figures);
    }
}

void HistoryWindow::OnPointer(std::optional<std::int64_t> steadyMs) {
    std::optional<Reading> nearest;
    if (steadyMs && !m_record.Empty()) {
        const std::uint64_t at = m_record.FirstAtOrAfter(*steadyMs);
        // The nearest reading is one of the two around the pointer. With readings at 1000 and 2000
        // and the pointer at 1400, the distances are 400 and 600, and the first is taken. If at is
        // 0, at - 1 wraps to the largest number and is dropped by the check against End(). In a
        // tie the earlier reading stays.
        for (std::uint64_t i : {at - 1, at}) {
            if (i < m_record.First() || i >= m_record.End()) continue;
            const Reading r = m_record.At(i);
            if (!nearest || std::abs(r.time.steadyMs - *steadyMs) < std::abs(nearest->time.steadyMs - *steadyMs)) {
                nearest = r;
            }
        }
        // Nothing was read near there: no reading to show.
        if (nearest && std::abs(nearest->time.steadyMs - *steadyMs) > TemperatureRecord::kJoinLimitMs) nearest.reset();
    }
    if (!nearest) {
        m_plot->MarkReading(std::nullopt, std::nullopt);
        SetPointerText(U(Tr("Point at the plot\nto read a value.")));
        return;
    }
    const std::string when = ClockText(nearest->time.wallMs);
    if (nearest->sample) {
        m_plot->MarkReading(nearest->time.steadyMs, nearest->celsius);
        SetPointerText(U(TrFormat("{0}\n{1} °C", {when, Degrees(nearest->celsius)})));
    } else {
        // A failed reading has a time to show but no height in the plot, so there is nothing to
        // mark.
        m_plot->MarkReading(std::nullopt, std::nullopt);
        SetPointerText(U(TrFormat("{0}\nno reading", {when})));
    }
}

void HistoryWindow::SetPointerText(const wxString& text) {
    if (m_pointer->GetLabel() == text) return;
    m_pointer->SetLabel(text);
    FitContents(*m_pointer);
}

wxString HistoryWindow::Figures() const { return m_figures->GetLabel(); }
wxString HistoryWindow::PointerText() const { return m_pointer->GetLabel(); }
wxString HistoryWindow::LogState() const { return m_logState->GetLabel(); }

std::error_code HistoryWindow::SaveCsv(const std::filesystem::path& path, bool wholeRecord) {
    std::uint64_t begin = m_record.First(), end = m_record.End();
    if (!wholeRecord) {
        // Takes the view the plot was last given rather than working it out again, so the file
        // covers the period on display. The end is made inclusive as in UpdateView.
        const PlotView& view = m_plot->View();
        begin = m_record.FirstAtOrAfter(view.fromSteadyMs);
        end = m_record.FirstAtOrAfter(view.toSteadyMs + 1);
    }
    const std::error_code error = WriteReadingsCsv(path, m_record, begin, end);
    if (error) ReportFileError(path, error);
    return error;
}

// What the log button does depends on m_log.IsOpen(). Its label only follows, so each place that
// starts or ends logging has to set both the label and the state text.
std::error_code HistoryWindow::StartLog(const std::filesystem::path& path) {
    const std::error_code error = m_log.Open(path);
    if (error) {
        SetLogState(U(Tr("Not logging to a file.")));
        ReportFileError(path, error);
        return error;
    }
    SetLogState(U(TrFormat("Logging each reading to {0}", {NameOf(path).utf8_string()})));
    m_logButton->SetLabel(U(Tr("Stop &logging")));
    return {};
}

void HistoryWindow::StopLog() {
    m_log.Close();
    SetLogState(U(Tr("Not logging to a file.")));
    m_logButton->SetLabel(U(Tr("&Log to file...")));
}

std::error_code HistoryWindow::SavePng(const std::filesystem::path& path) {
    // Picture() renders first if the cache is out of date. The pointer's mark is not saved, since
    // it is drawn only while painting the window.
    const wxImage image = m_plot->Picture().ConvertToImage();
    // Stands as the result if no usable image comes back, so that case is reported like a failed
    // write.
    std::error_code error = std::make_error_code(std::errc::invalid_argument);
    if (image.IsOk()) {
        // wxImage keeps three bytes a pixel, with any alpha held apart: 800 by 400 makes 960000
        // bytes. The cast comes first so that the product is computed in size_t.
        const std::size_t bytes = static_cast<std::size_t>(image.GetWidth()) * image.GetHeight() * 3;
        const std::vector<std::uint8_t> rgb(image.GetData(), image.GetData() + bytes);
        error = WriteWholeFile(path, EncodePng(image.GetWidth(), image.GetHeight(), rgb));
    }
    if (error) ReportFileError(path, error);
    return error;
}

void HistoryWindow::OnSaveCsvButton() {
    wxMenu which;
    constexpr int kWhole = 1, kShown = 2;
    which.Append(kWhole, U(Tr("The &whole record...")));
    which.Append(kShown, U(Tr("The period &shown...")));
    wxWindow* button = FindWindow(kSaveCsvId);
    // Opens the menu at the button's lower left corner. The point goes through screen coordinates
    // because the menu wants it relative to this frame, while the button sits in the panel.
    const int chosen = GetPopupMenuSelectionFromUser(which, ScreenToClient(button->ClientToScreen(wxPoint(0, button->GetSize().y))));
    // A menu dismissed without a choice returns neither id.
    if (chosen != kWhole && chosen != kShown) return;
    wxFileDialog dialog(this, U(Tr("Save the readings as CSV")), wxString(), "temperature.csv",
                        U(Tr("CSV files (*.csv)|*.csv|All files|*")), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    SaveCsv(PathOf(dialog.GetPath()), chosen == kWhole);
}

void HistoryWindow::OnLogButton() {
    if (m_log.IsOpen()) {
        StopLog();
        return;
    }
    // Appending to a file that exists is the point: no overwrite question.
    wxFileDialog dialog(this, U(Tr("Log each reading to a file")), wxString(), "temperature-log.csv",
                        U(Tr("CSV files (*.csv)|*.csv|All files|*")), wxFD_SAVE);
    if (dialog.ShowModal() != wxID_OK) return;
    StartLog(PathOf(dialog.GetPath()));
}

void HistoryWindow::OnSavePngButton() {
    wxFileDialog dialog(this, U(Tr("Save the plot as PNG")), wxString(), "temperature.png",
                        U(Tr("PNG pictures (*.png)|*.png")), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    SavePng(PathOf(dialog.GetPath()));
}

void HistoryWindow::OnCharHook(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_F1: ShowHelpUnavailable(this); return;
        // Goes through the close handler, so Esc hides the window just as the close box does.
        case WXK_ESCAPE: Close(); return;
        default: event.Skip();
    }
}

void HistoryWindow::ReportFileError(const std::filesystem::path& path, std::error_code error) {
    ShowWarning(this, TrFormat("{0} could not be written.", {NameOf(path).utf8_string()}),
                TrFormat("{0}. Nothing of the history is lost: it stays in the window.", {error.message()}));
}

void HistoryWindow::SetLogState(const wxString& text) {
    m_logState->SetLabel(text);
    // The label may be shortened in the middle; the tooltip still gives the whole path.
    m_logState->SetToolTip(text);
    FitContents(*m_logState);
}

void HistoryWindow::FitContents(wxWindow& changed) {
    // Most new figures fit the room the last ones had: nothing to lay out.
    const wxSize best = changed.GetBestSize();
    wxSize& room = m_room[&changed];
    // With room for 90 by 60, a text of 88 by 60 ends here, while one of 95 by 60 is laid out. A
    // control's first text finds no room noted and always is.
    if (best.x <= room.x && best.y <= room.y) return;
    room = best;
    // A text that grew may need more room than the window has: squeezed,
    // the other controls would get less than their least.
    const wxSize least = GetSizer()->ComputeFittingClientSize(this);
    const wxSize now = GetClientSize();
    SetMinClientSize(least);
    // Each direction only grows, so a size the user chose is kept where it suffices: a least of
    // 500 by 300 in a window of 640 by 280 gives 640 by 300.
    if (least.x > now.x || least.y > now.y) SetClientSize(wxSize(std::max(least.x, now.x), std::max(least.y, now.y)));
    Layout();
    // The frame's layout places only the panel. If the panel's size does not change, its own sizer
    // would not run, and the grown text would keep its old room.
    m_figures->GetParent()->Layout();
}
