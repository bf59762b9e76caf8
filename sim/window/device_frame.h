#pragma once
// The virtual board's window: what the program does to the board (LCD,
// LEDs, line settings, every byte on the wire) and the switches a person
// would have on the bench (thermistor, fault modes, the cable).
// Everything shown comes from the VirtualBoard; the window keeps no protocol
// state of its own.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <wx/frame.h>
#include <wx/timer.h>

#include "sim/net_reach.h"
#include "sim/virtual_board.h"
#include "sim/view/wire_log.h"

class wxButton;
class wxRadioBox;
class wxSlider;
class wxStaticText;
class wxTextCtrl;

namespace sim {

class LcdPanel;
class LedPanel;
class WireLogView;

class DeviceFrame : public wxFrame {
public:
    // The board must outlive the frame. portName is the COMn it registered as,
    // or the URL it is served at; then reach says how the dialog gets there.
    DeviceFrame(VirtualBoard& board, const std::string& portName, std::chrono::steady_clock::time_point start,
                std::optional<NetReach> reach = std::nullopt);
    ~DeviceFrame() override;

    static constexpr int kPollMs = 250;
    // Changes are shown at most this often, whatever the byte rate: a
    // redraw per byte costs more CPU than the board's own work and delays it.
    static constexpr int kRedrawMs = 33;

    // Reads the board's state, settings and new trace into the window now
    // (the timer and the board's listener do this on their own).
    void PollBoard();

    // How often PollBoard has run, for tests.
    long PollCount() const { return polls_; }

    // The parts, for tests and for placing the window.
    LcdPanel& Lcd() const { return *lcd_; }
    WireLogView& LogView() const { return *logView_; }
    LedPanel& Leds() const { return *leds_; }
    wxSlider& TemperatureSlider() const { return *slider_; }
    wxRadioBox& FaultSwitch() const { return *faults_; }
    wxButton& PlugButton() const { return *plug_; }  // "Unplug" or "Plug in"
    const WireLog& Log() const { return log_; }
    wxString LineText() const;  // the line box's read-out
    wxString HintText() const;  // the one line at the top
    wxString ReachCommand() const;  // served over the network: the command shown to copy; "" otherwise

    // Degrees Celsius for a slider position, and back.
    static double SliderTemperature(int position) { return position / 10.0; }

private:
    struct Relay;

    wxWindow* BuildDeviceSide(wxWindow* parent);
    wxWindow* BuildLogSide(wxWindow* parent);
    void ChangeNoticed();
    void ShowTemperature(const DeviceState& state);
    void ShowLine();
    void ShowText(wxStaticText* text, const wxString& label);
    void OnSlider(wxCommandEvent& event);
    void OnFaultSwitch(wxCommandEvent& event);
    void OnPlug(wxCommandEvent& event);
    void OnClearLog(wxCommandEvent& event);
    void OnSaveLog(wxCommandEvent& event);

    VirtualBoard& board_;
    std::string portName_;
    std::optional<NetReach> reach_;
    std::shared_ptr<Relay> relay_;
    WireLog log_;
    wxTimer timer_;
    wxTimer redrawTimer_;  // a change noticed sooner than kRedrawMs after the last poll
    std::chrono::steady_clock::time_point lastPoll_{};
    long polls_ = 0;

    LcdPanel* lcd_ = nullptr;
    LedPanel* leds_ = nullptr;
    wxSlider* slider_ = nullptr;
    wxStaticText* lcdText_ = nullptr;
    wxStaticText* temperatureText_ = nullptr;
    wxRadioBox* faults_ = nullptr;
    wxButton* plug_ = nullptr;
    wxStaticText* hint_ = nullptr;
    wxTextCtrl* reachCommand_ = nullptr;
    wxStaticText* lineText_ = nullptr;
    WireLogView* logView_ = nullptr;

    double shownTemperature_ = -1000;
    wxString plugTrouble_;  // why the last Plug in failed
};

}  // namespace sim
