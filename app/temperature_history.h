#pragma once
// The readings the dialog takes while connected, kept from the program's
// start for the history window, which it opens from the menu. The window
// belongs to the dialog: closing it hides it, and the record goes on.
#include <cstdint>
#include <optional>

#include <wx/weakref.h>

#include "readings/temperature_record.h"

class HistoryWindow;
class wxWindow;

class TemperatureHistory {
public:
    explicit TemperatureHistory(wxWindow& owner);
    ~TemperatureHistory();

    // A tick's reading; none when it failed.
    void Take(std::optional<std::uint32_t> sample);
    // The port closed: the line is broken until the next reading.
    void LineClosed();
    // Opens the window, or raises it.
    void ShowWindow();

    const TemperatureRecord& Record() const { return m_record; }
    HistoryWindow* Window() const { return m_pWindow; }

private:
    void Add(std::optional<std::uint16_t> sample);

    wxWindow& m_owner;
    TemperatureRecord m_record;
    wxWeakRef<HistoryWindow> m_pWindow;
};
