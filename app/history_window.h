#pragma once
// The temperature history: the plot of the record over a chosen period,
// following the newest reading or paused (the record goes on either way),
// its figures as text, the reading under the pointer, and the record as
// CSV (once, or appended to as the readings come) and the plot as PNG.
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include <wx/frame.h>
#include <wx/timer.h>

#include "readings/plot_scale.h"
#include "readings/reading_log.h"
#include "readings/temperature_record.h"

class HistoryPlot;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

class HistoryWindow : public wxFrame {
public:
    HistoryWindow(wxWindow* owner, const TemperatureRecord& record);

    // The record has a new reading, its last.
    void OnReading();

    enum class Period { FiveMinutes, Hour, Day, All };
    void ShowPeriod(Period period);  // as the list does it
    void SetPaused(bool paused);     // as the check box does it
    // Fixed limits, or none for the automatic scale.
    void SetFixedScale(std::optional<ValueSpan> span);

    // What the buttons do once a file is chosen; the error, if any, has
    // been shown to the user too.
    std::error_code SaveCsv(const std::filesystem::path& path, bool wholeRecord);
    std::error_code StartLog(const std::filesystem::path& path);
    void StopLog();
    bool Logging() const { return m_log.IsOpen(); }
    std::error_code SavePng(const std::filesystem::path& path);

    HistoryPlot* Plot() const { return m_plot; }
    wxString Figures() const;
    wxString PointerText() const;
    wxString LogState() const;

    static constexpr int kSaveCsvId = 100, kLogId = 101, kSavePngId = 102;

private:
    void BuildControls();
    void UpdateView();
    void UpdateFigures(std::uint64_t begin, std::uint64_t end);
    void OnPointer(std::optional<std::int64_t> steadyMs);
    void OnSaveCsvButton();
    void OnLogButton();
    void OnSavePngButton();
    void OnCharHook(wxKeyEvent& event);
    void ReportFileError(const std::filesystem::path& path, std::error_code error);
    void SetLogState(const wxString& text);
    void SetPointerText(const wxString& text);
    void FitContents(wxWindow& changed);

    const TemperatureRecord& m_record;
    Period m_period = Period::FiveMinutes;  // a new record fills it at once
    bool m_paused = false;
    std::int64_t m_pausedAtMs = 0;  // the view's end while paused
    std::optional<ValueSpan> m_fixed;
    ValueSpan m_lastSpan{19.5, 20.5};
    ReadingLog m_log;
    std::optional<std::pair<std::filesystem::path, std::error_code>> m_failedLog;  // to be told
    wxTimer m_reportLater;

    HistoryPlot* m_plot = nullptr;
    wxChoice* m_periodList = nullptr;
    wxCheckBox* m_pause = nullptr;
    wxCheckBox* m_fixedBox = nullptr;
    wxTextCtrl* m_low = nullptr;
    wxTextCtrl* m_high = nullptr;
    wxStaticText* m_figures = nullptr;
    wxStaticText* m_pointer = nullptr;
    wxStaticText* m_logState = nullptr;
    wxButton* m_logButton = nullptr;
    std::map<const wxWindow*, wxSize> m_room;  // the most each text had laid out
};
