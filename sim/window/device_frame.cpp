/*
 * Shows one virtual board in a wxWidgets window and passes the user's temperature, fault and cable
 * actions back to it. A change on the board's thread reaches the GUI thread through Relay, and
 * ChangeNoticed() limits how soon it leads to a redraw. PollBoard() then reads state, line and
 * trace afresh and updates the widgets, so a notice carries no data and several may merge into
 * one. A repeating timer runs the same poll without a notice. The board is held by reference and
 * must outlive the frame, whose destructor still calls it.
 */
#include "sim/window/device_frame.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <mutex>

#include <wx/button.h>
#include <wx/datetime.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "res/translation.h"
#include "sim/window/lcd_panel.h"
#include "sim/window/led_panel.h"
#include "sim/window/wire_log_view.h"

namespace sim {
namespace {

// The slider works in integers, so 250 stands for 25.0 °C. BuildDeviceSide() spells both ends out
// as fixed labels, which must change with these two values.
constexpr int kSliderMin = -300;  // tenths of a degree
constexpr int kSliderMax = 800;

// Radio-box order.
constexpr Mode kModes[] = {Mode::Normal, Mode::Silent, Mode::RejectAll, Mode::RepeatOnce};

wxString TrUi(const char* text) { return wxString::FromUTF8(Tr(text)); }

// The arguments are only viewed, never kept: the result is a new string. Temporaries such as
// utf8_string() at the call sites live until the full expression ends, which is long enough.
wxString TrUiFormat(const char* pattern, std::initializer_list<std::string_view> args) {
    return wxString::FromUTF8(TrFormat(pattern, args));
}

// The wall-clock time of a steady-clock instant.
wxString ClockTime(std::chrono::steady_clock::time_point t) {
    // A steady clock has no fixed relation to the time of day, so the instant's age is taken off
    // the current wall time: an event 90 s ago, asked for at 12:00:00, gives 11:58:30. If the
    // system clock is set later, the shown time moves with it.
    const auto ago = std::chrono::steady_clock::now() - t;
    const auto wall =
        std::chrono::system_clock::now() - std::chrono::duration_cast<std::chrono::system_clock::duration>(ago);
    return wxDateTime(std::chrono::system_clock::to_time_t(wall)).FormatISOTime();
}

wxString DescribeSettings(const LineSettings& s) {
    // A pty drops PARENB but keeps INPCK: the check shows what was asked.
    wxString parity = s.parityEnabled ? (s.parityOdd ? TrUi("odd parity") : TrUi("even parity")) : TrUi("no parity bit");
    // With checking on, even parity reads "even parity (checked)", while a missing parity bit
    // reads "no parity bit (the pty drops it), parity check on".
    if (s.parityCheck) parity += s.parityEnabled ? TrUi(" (checked)") : TrUi(" (the pty drops it), parity check on");
    const std::string baud = std::to_string(s.baud), bits = std::to_string(s.dataBits);
    wxString text = s.twoStopBits ? TrUiFormat("{0} bit/s, {1} data bits, 2 stop bits", {baud, bits})
                                  : TrUiFormat("{0} bit/s, {1} data bits, 1 stop bit", {baud, bits});
    text += "\n" + parity + "\n";
    text += TrUiFormat("XON/XOFF: output {0}, input {1}; {2}",
                       {s.xonXoffOut ? "ON" : "off", s.xonXoffIn ? "ON" : "off", s.raw ? Tr("raw") : Tr("not raw")});
    return text;
}

wxString DescribeLine(const LineStatus& line, const LineSettings& settings, const std::string& port) {
    // The order of the tests matters: an unplugged line is reported as such whatever the program
    // did before. What reaches the last return has been opened and closed again, so only there is
    // closedAt used.
    if (!line.pluggedIn)
        return TrUiFormat("Unplugged: the program gets an I/O error on every read and write.\nPlug in gives {0} a new "
                          "line.",
                          {port});
    if (!line.everOpened)
        return TrUiFormat("Not opened yet: the program has not opened {0}.\nIts settings show here once it does.",
                          {port});
    if (line.programOpen)
        return TrUiFormat("Opened by the program at {0}.", {ClockTime(line.openedAt).utf8_string()}) + "\n" +
               DescribeSettings(settings);
    return TrUiFormat("Closed by the program at {0}; it had set", {ClockTime(line.closedAt).utf8_string()}) + "\n" +
           DescribeSettings(settings);
}

// The reach command is offered only while the line is plugged in and not open; once the program
// has the port, the user no longer needs it. That hint ends in a colon because the command field
// sits right below it.
wxString Hint(const LineStatus& line, const std::string& port, const std::optional<NetReach>& reach) {
    if (!line.pluggedIn) return TrUiFormat("Unplugged: press Plug in to give {0} a line again", {port});
    if (line.programOpen) return TrUiFormat("Pelidrome has {0} open", {port});
    // The dialog's list has names, not URLs.
    if (reach)
        return TrUiFormat("Pelidrome reaches {0} by a COMn name. Run this command once,\nthen choose {1} in "
                          "Pelidrome and press 接続 (Connect):",
                          {port, reach->name});
    return TrUiFormat("Start Pelidrome and press 接続 (Connect) with {0} selected", {port});
}

wxString LcdStatus(const DeviceState& s) {
    // The cursor flags count only while the display is on, and the position is given only if a
    // cursor or a blinking block marks it.
    if (!s.displayOn) return TrUi("Display off");
    if (!s.cursorOn && !s.blinkOn) return TrUi("Display on, cursor hidden");
    const char* cursor =
        s.cursorOn ? (s.blinkOn ? Tr("cursor shown and blinking") : Tr("cursor shown")) : Tr("blinking block");
    char address[8];
    std::snprintf(address, sizeof address, "%02X", static_cast<unsigned>(s.addressCounter));
    return TrUiFormat("Display on, {0} at line {1}, column {2} (address {3})",
                      {cursor, std::to_string(s.addressCounter & 0x40 ? 2 : 1),
                       std::to_string((s.addressCounter & 0x3F) + 1), address});
}

}  // namespace

// Hands the board thread's change notices to the GUI thread, never to a
// frame that is gone. One notice is pending until the frame next polls, so
// the board thread posts at most once per redraw, not once per byte.
struct DeviceFrame::Relay {
    // Guards both fields below. The frame's destructor clears the pointer under it, so a notice is
    // either posted before that or not at all. No board call is made while it is held, which keeps
    // it from nesting with the board's own lock.
    std::mutex mutex;
    DeviceFrame* frame = nullptr;
    bool pending = false;

    void Notify() {
        std::lock_guard lock(mutex);
        if (frame == nullptr || pending) return;
        pending = true;
        DeviceFrame* target = frame;
        // CallAfter() only queues the call and returns, so the board's thread does not wait for
        // the GUI. The raw pointer is good when the call runs, because an event handler's pending
        // events are discarded with it.
        target->CallAfter([target] { target->ChangeNoticed(); });
    }
    void Polled() {
        std::lock_guard lock(mutex);
        pending = false;
    }
};

DeviceFrame::DeviceFrame(VirtualBoard& board, const std::string& portName, std::chrono::steady_clock::time_point start,
                         std::optional<NetReach> reach)
    : wxFrame(nullptr, wxID_ANY, TrUiFormat("Pelidrome virtual board — {0}", {portName})),
      board_(board),
      portName_(portName),
      reach_(std::move(reach)),
      relay_(std::make_shared<Relay>()),
      log_(start),
      timer_(this),
      redrawTimer_(this) {
    auto* root = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(BuildDeviceSide(root), 0, wxEXPAND | wxALL, 8);
    // Proportion 1 gives the log all the spare height; the device side above keeps its natural
    // size.
    sizer->Add(BuildLogSide(root), 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    root->SetSizer(sizer);
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(root, 1, wxEXPAND);
    SetSizerAndFit(frameSizer);
    // The fitted width stays and the height is raised to 760 at least: a fitted 600 becomes 760, a
    // fitted 900 stays 900.
    SetSize(wxSize(GetSize().x, std::max(GetSize().y, 760)));

    relay_->frame = this;
    // The board copies its listener and calls it without its lock, so a call can still be running
    // after the listener is replaced. The weak pointer lets such a late call find the relay gone,
    // or keep it alive until Notify() returns.
    std::weak_ptr<Relay> relay = relay_;
    board_.SetListener([relay] {
        if (auto r = relay.lock()) r->Notify();
    });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { PollBoard(); });  // either timer
    timer_.Start(kPollMs);
    // The widgets were built without contents; this first poll fills them before the frame is
    // shown any change.
    PollBoard();
}

DeviceFrame::~DeviceFrame() {
    timer_.Stop();
    redrawTimer_.Stop();
    {
        // From here Notify() finds no frame and posts nothing, even if the board's thread is
        // already inside the listener. This has to come before the widgets are destroyed.
        std::lock_guard lock(relay_->mutex);
        relay_->frame = nullptr;
    }
    board_.SetListener({});
    DestroyChildren();  // the log view reads log_, which goes before the base class
}

wxWindow* DeviceFrame::BuildDeviceSide(wxWindow* parent) {
    auto* panel = new wxPanel(parent);
    auto* column = new wxBoxSizer(wxVERTICAL);

    // What to do next, beside the cable it is mostly about.
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    hint_ = new wxStaticText(panel, wxID_ANY, wxString());
    hint_->SetFont(hint_->GetFont().Bold());
    top->Add(hint_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    plug_ = new wxButton(panel, wxID_ANY, TrUi("Plug in"));  // the longer label sizes the button
    plug_->Bind(wxEVT_BUTTON, &DeviceFrame::OnPlug, this);
    top->Add(plug_, 0, wxALIGN_CENTER_VERTICAL);
    column->Add(top, 0, wxEXPAND | wxBOTTOM, 8);
    if (reach_) {
        // A field, not a label: the command is there to be copied.
        reachCommand_ = new wxTextCtrl(panel, wxID_ANY, wxString::FromUTF8(reach_->command), wxDefaultPosition,
                                       wxDefaultSize, wxTE_READONLY);
        column->Add(reachCommand_, 0, wxEXPAND | wxBOTTOM, 8);
    }

    lcd_ = new LcdPanel(panel);
    column->Add(lcd_, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 2);
    // Without autoresize the label keeps the width the sizer gave it, so PollBoard() can change
    // its text with no new layout.
    lcdText_ = new wxStaticText(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    column->Add(lcdText_, 0, wxEXPAND | wxBOTTOM, 6);

    auto* outputs =
        new wxStaticBoxSizer(wxVERTICAL, panel, TrUi("Outputs (an LED lights when the program sets its pin to 0)"));
    leds_ = new LedPanel(outputs->GetStaticBox());
    outputs->Add(leds_, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 4);
    column->Add(outputs, 0, wxEXPAND | wxBOTTOM, 6);

    auto* thermistor = new wxStaticBoxSizer(wxVERTICAL, panel, TrUi("Thermistor"));
    wxWindow* box = thermistor->GetStaticBox();
    // The start position is 25.0 °C; the poll moves the thumb if the board has another
    // temperature. An arrow key then moves 0.1 degree and a page step 1 degree.
    slider_ =
        new wxSlider(box, wxID_ANY, 250, kSliderMin, kSliderMax, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
    slider_->SetLineSize(1);
    slider_->SetPageSize(10);
    slider_->Bind(wxEVT_SLIDER, &DeviceFrame::OnSlider, this);
    auto* scale = new wxBoxSizer(wxHORIZONTAL);
    scale->Add(new wxStaticText(box, wxID_ANY, wxString::FromUTF8("−30 °C")), 0, wxALIGN_CENTER_VERTICAL);
    scale->Add(slider_, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);
    scale->Add(new wxStaticText(box, wxID_ANY, wxString::FromUTF8("+80 °C")), 0, wxALIGN_CENTER_VERTICAL);
    thermistor->Add(scale, 0, wxEXPAND | wxALL, 4);
    temperatureText_ = new wxStaticText(box, wxID_ANY, wxString());
    thermistor->Add(temperatureText_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
    column->Add(thermistor, 0, wxEXPAND | wxBOTTOM, 6);

    // Same order as kModes, which OnFaultSwitch() indexes with the selected button. A new mode
    // needs an entry in both, and the count passed to the radio box.
    const wxString modes[] = {TrUi("Answer normally"), TrUi("Answer nothing"), TrUi("Refuse every byte (reply F1)"),
                              TrUi("Ask for every byte twice (reply FE)")};
    faults_ = new wxRadioBox(panel, wxID_ANY, TrUi("Faults"), wxDefaultPosition, wxDefaultSize, 4, modes, 2,
                             wxRA_SPECIFY_COLS);
    faults_->Bind(wxEVT_RADIOBOX, &DeviceFrame::OnFaultSwitch, this);
    column->Add(faults_, 0, wxEXPAND | wxBOTTOM, 6);

    auto* line = new wxStaticBoxSizer(wxVERTICAL, panel, TrUi("Line as the program configured it"));
    // Three line breaks reserve four lines, so the fitted frame has room for the longest text: the
    // opened or closed line and the three lines of DescribeSettings().
    lineText_ = new wxStaticText(line->GetStaticBox(), wxID_ANY, "\n\n\n");
    line->Add(lineText_, 0, wxEXPAND | wxALL, 4);
    column->Add(line, 0, wxEXPAND);

    panel->SetSizer(column);
    return panel;
}

wxWindow* DeviceFrame::BuildLogSide(wxWindow* parent) {
    auto* panel = new wxPanel(parent);
    auto* box = new wxStaticBoxSizer(wxVERTICAL, panel, TrUi("Wire log"));
    logView_ = new WireLogView(box->GetStaticBox(), log_);
    logView_->SetMinSize(wxSize(320, 160));  // the columns may scroll; the window stays narrow
    box->Add(logView_, 1, wxEXPAND | wxALL, 4);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* clear = new wxButton(box->GetStaticBox(), wxID_CLEAR, TrUi("Clear"));
    auto* save = new wxButton(box->GetStaticBox(), wxID_SAVEAS, TrUi("Save…"));
    clear->Bind(wxEVT_BUTTON, &DeviceFrame::OnClearLog, this);
    save->Bind(wxEVT_BUTTON, &DeviceFrame::OnSaveLog, this);
    buttons->AddStretchSpacer();
    buttons->Add(clear, 0, wxRIGHT, 6);
    buttons->Add(save, 0);
    box->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
    panel->SetSizer(box);
    return panel;
}

void DeviceFrame::ChangeNoticed() {
    // The poll already scheduled will read this change too.
    if (redrawTimer_.IsRunning()) return;
    const auto since = std::chrono::steady_clock::now() - lastPoll_;
    const auto wait = std::chrono::milliseconds(kRedrawMs) - since;
    if (wait <= std::chrono::milliseconds(0)) {
        PollBoard();
        return;
    }
    // Rounded up, so that the timer does not fire before the interval is over: 12.3 ms left
    // becomes 13, and 0.2 ms becomes 1 rather than 0.
    redrawTimer_.StartOnce(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
}

void DeviceFrame::PollBoard() {
    // From here on a change is noticed again; what happened before is read below.
    relay_->Polled();
    lastPoll_ = std::chrono::steady_clock::now();
    ++polls_;
    // This poll does the work of a redraw still scheduled.
    redrawTimer_.Stop();
    const DeviceState state = board_.State();
    lcd_->SetState(state);
    const wxString lcdText = LcdStatus(state);
    if (lcdText != lcdText_->GetLabel()) lcdText_->SetLabel(lcdText);
    leds_->SetOutputs(state.outputs);
    ShowTemperature(state);
    ShowLine();
    // Taking empties the board's trace, so each byte and event is appended to the log once. Any
    // other caller of TakeTrace() on this board would leave gaps in the log.
    const auto [bytes, events] = board_.TakeTrace();
    const std::size_t rows = log_.Rows().size();
    const wxString last = rows > 0 ? wxString::FromUTF8(log_.Rows().back().Text()) : wxString();
    log_.Append(bytes, events);
    log_.Expire(std::chrono::steady_clock::now());
    // Expire() can alter the log on a poll that brought no bytes or events, hence the comparison
    // of row count and last row. An idle poll that changed nothing leaves the view alone.
    if (log_.Rows().size() != rows || !bytes.empty() || !events.empty() ||
        (rows > 0 && wxString::FromUTF8(log_.Rows().back().Text()) != last))
        logView_->ShowLogChanges();
}

void DeviceFrame::ShowTemperature(const DeviceState& state) {
    // Unchanged temperatures stop here, so the regular polls do not touch the slider while the
    // user drags it.
    if (state.temperature == shownTemperature_) return;
    shownTemperature_ = state.temperature;
    // Rounded, not cut off, so a product just below a whole number does not land one step lower;
    // -12.34 °C gives position -123.
    const int position = static_cast<int>(std::lround(state.temperature * 10));
    if (position != slider_->GetValue()) slider_->SetValue(position);
    // The sample is shown low byte first: 515, which is 0x0203, appears as 03 02.
    temperatureText_->SetLabel(
        wxString::Format(TrUi("%.1f °C: the next temperature reading gets %u (data bytes %02X %02X)"),
                         state.temperature, state.sample, state.sample & 0xFF, state.sample >> 8));
}

void DeviceFrame::ShowText(wxStaticText* text, const wxString& label) {
    if (text->GetLabel() == label) return;
    text->SetLabel(label);
    // A label may now have more or fewer lines, so its neighbours have to move. The comparison
    // above keeps this from running on every poll.
    Layout();
}

void DeviceFrame::ShowLine() {
    const LineStatus line = board_.Line();
    ShowText(lineText_, DescribeLine(line, board_.Settings(), portName_));
    // A failed plug-in takes the place of the hint until the button is pressed again, since only
    // OnPlug() clears it.
    ShowText(hint_, plugTrouble_.empty() ? Hint(line, portName_, reach_) : plugTrouble_);
    const wxString plug = line.pluggedIn ? TrUi("Unplug") : TrUi("Plug in");
    if (plug_->GetLabel() != plug) {
        plug_->SetLabel(plug);
        plug_->SetToolTip(line.pluggedIn ? TrUi("Pull the cable: the program's reads and writes fail")
                                         : TrUiFormat("Put the cable back: {0} can be opened again", {portName_}));
    }
}

wxString DeviceFrame::LineText() const { return lineText_->GetLabel(); }
wxString DeviceFrame::HintText() const { return hint_->GetLabel(); }
wxString DeviceFrame::ReachCommand() const { return reachCommand_ ? reachCommand_->GetValue() : wxString(); }

void DeviceFrame::OnSlider(wxCommandEvent&) {
    board_.SetTemperature(SliderTemperature(slider_->GetValue()));
    // Polling at once updates the reading beside the slider without waiting for the board's
    // notice.
    PollBoard();
}

void DeviceFrame::OnFaultSwitch(wxCommandEvent&) {
    const int i = faults_->GetSelection();
    // The selection is -1 when no button is chosen, so both ends are checked before indexing.
    if (i >= 0 && i < static_cast<int>(std::size(kModes))) board_.SetMode(kModes[i]);
}

void DeviceFrame::OnPlug(wxCommandEvent&) {
    plugTrouble_.clear();
    // The board is asked, not the button's label, because a fault can have hung up the line since
    // the last poll.
    if (board_.Line().pluggedIn) {
        // Blocks until the board's thread has closed the line. That thread may be in the listener
        // just then, so Notify() must never wait for the GUI thread.
        board_.HangUp();
    } else {
        std::string error;
        // This can also fail with the new pty already open, when the COMn name cannot be made to
        // lead to it.
        if (!board_.PlugIn(&error)) plugTrouble_ = TrUiFormat("Cannot plug in again: {0}", {error});
    }
    PollBoard();
}

void DeviceFrame::OnClearLog(wxCommandEvent&) {
    // Clears only the window's copy; bytes the board has traced since the last poll still appear
    // with the next one.
    log_.Clear();
    logView_->ShowLogChanges();
}

void DeviceFrame::OnSaveLog(wxCommandEvent&) {
    wxFileDialog dialog(this, TrUi("Save the wire log"), wxString(), "wire-log.txt",
                        TrUi("Text files (*.txt)|*.txt|All files|*"), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    std::string error;
    const wxString path = dialog.GetPath();
    // The timers keep running while the dialog is open, so the file also gets rows that arrived
    // after Save… was pressed.
    if (!log_.Save(path.utf8_string(), &error)) {
        wxMessageBox(TrUiFormat("Cannot write {0}:\n{1}", {path.utf8_string(), error}), TrUi("Save wire log"),
                     wxOK | wxICON_ERROR, this);
    }
}

}  // namespace sim
