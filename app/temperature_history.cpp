/*
 * Stamps each reading, or a gap for a failed one, with steady and wall time, records it and
 * notifies the history window if one exists.
 */
#include "app/temperature_history.h"

#include <algorithm>
#include <chrono>

#include "app/history_window.h"

TemperatureHistory::TemperatureHistory(wxWindow& owner) : m_owner(owner) {}

TemperatureHistory::~TemperatureHistory() {
    // The weak reference turns null when the window is destroyed elsewhere, so it is not deleted
    // twice.
    if (m_pWindow) delete m_pWindow.get();
}

void TemperatureHistory::Take(std::optional<std::uint32_t> sample) {
    if (sample) {
        // Clamped before narrowing: 0x10000 is kept as 0xFFFF, where the bare cast would give 0.
        Add(static_cast<std::uint16_t>(std::min<std::uint32_t>(*sample, 0xFFFF)));
    } else {
        Add(std::nullopt);
    }
}

void TemperatureHistory::LineClosed() {
    // A failed reading said so already.
    if (m_record.Empty() || !m_record.At(m_record.End() - 1).sample) return;
    Add(std::nullopt);
}

void TemperatureHistory::Add(std::optional<std::uint16_t> sample) {
    using namespace std::chrono;
    const auto steady = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    const auto wall = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    m_record.Add({steady, wall}, sample);
    if (m_pWindow) m_pWindow->OnReading();
}

void TemperatureHistory::ShowWindow() {
    // Built on first use, or again once destroyed; earlier readings are already in m_record.
    if (!m_pWindow) m_pWindow = new HistoryWindow(&m_owner, m_record);
    m_pWindow->Show();
    m_pWindow->Raise();
}
