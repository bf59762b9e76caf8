/*
 * Shows a virtual board in a window: display, LEDs, temperature, line state and a log of the
 * bytes, with controls that act on the board directly. The board's state is read and shown in
 * PollBoard, which runs on a steady timer, after a change notice and after the slider or plug
 * button is used. Notices start on the board's thread, and Relay passes them to the GUI thread,
 * where ChangeNoticed spaces the redraws out. The child windows belong to wx; the frame keeps
 * plain pointers to them and destroys them before the log that one of them reads.
 */
#include "sim/window/board_frame.h"

#include <cmath>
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

#include "sim/window/lcd_panel.h"
#include "sim/window/led_panel.h"
#include "sim/window/wire_log_view.h"

namespace sim {
namespace {

// Must agree with the −30 °C and +80 °C written at the slider's ends; wxSlider holds whole
// numbers, so 25.3 degrees is 253.
constexpr int kSliderMin = -300;  // tenths of a degree
constexpr int kSliderMax = 800;

// Radio-box order.
constexpr Mode kModes[] = {Mode::Normal, Mode::Silent, Mode::RejectAll, Mode::RepeatOnce};

wxString Utf8(const char* text) { return wxString::FromUTF8(text); }

// The wall-clock time of a steady-clock instant.
wxString ClockTime(std::chrono::steady_clock::time_point t) {
    // A steady-clock instant has no calendar date, so its age is taken from the wall clock's
    // present: 90 s ago at 12:00:00 gives 11:58:30. Setting the system clock therefore shifts what
    // an old instant shows.
    const auto ago = std::chrono::steady_clock::now() - t;
    const auto wall =
        std::chrono::system_clock::now() - std::chrono::duration_cast<std::chrono::system_clock::duration>(ago);
    return wxDateTime(std::chrono::system_clock::to_time_t(wall)).FormatISOTime();
}

wxString DescribeSettings(const LineSettings& s) {
    // A pty drops PARENB but keeps INPCK: the check shows what was asked.
    wxString parity = s.parityEnabled ? (s.parityOdd ? "odd parity" : "even parity") : "no parity bit";
    if (s.parityCheck) parity += s.parityEnabled ? " (checked)" : " (the pty drops it), parity check on";
    wxString text = wxString::Format("%u bit/s, %d data bits, %d stop bit%s\n%s\n", s.baud, s.dataBits,
                                     s.twoStopBits ? 2 : 1, s.twoStopBits ? "s" : "", parity);
    text += wxString::Format("XON/XOFF: output %s, input %s; %s", s.xonXoffOut ? "ON" : "off",
                             s.xonXoffIn ? "ON" : "off", s.raw ? "raw" : "not raw");
    return text;
}

wxString DescribeLine(const LineStatus& line, const LineSettings& settings, const wxString& port) {
    // The order matters: unplugged wins over the rest, and everOpened is tested before the last
    // case, which would otherwise print a closing time for a line that was not opened.
    if (!line.pluggedIn)
        return "Unplugged: the program gets an I/O error on every read and write.\nPlug in gives " + port +
               " a new line.";
    if (!line.everOpened)
        return "Not opened yet: the program has not opened " + port + ".\nIts settings show here once it does.";
    if (line.programOpen)
        return "Opened by the program at " + ClockTime(line.openedAt) + ".\n" + DescribeSettings(settings);
    return "Closed by the program at " + ClockTime(line.closedAt) + "; it had set\n" + DescribeSettings(settings);
}

wxString Hint(const LineStatus& line, const wxString& port) {
    if (!line.pluggedIn) return "Unplugged: press Plug in to give " + port + " a line again";
    if (line.programOpen) return "Pelidrome has " + port + " open";
    return Utf8("Start Pelidrome and press 接続 (Connect) with ") + port + " selected";
}

wxString LcdStatus(const BoardState& s) {
    if (!s.displayOn) return "Display off";
    if (!s.cursorOn && !s.blinkOn) return "Display on, cursor hidden";
    const char* cursor = s.cursorOn ? (s.blinkOn ? "cursor shown and blinking" : "cursor shown") : "blinking block";
    return wxString::Format("Display on, %s at line %d, column %d (address %02X)", cursor,
                            s.addressCounter & 0x40 ? 2 : 1, (s.addressCounter & 0x3F) + 1, s.addressCounter);
}

}  // namespace

// Hands the board thread's change notices to the GUI thread, never to a
// frame that is gone. One notice is pending until the frame next polls, so
// the board thread posts at most once per redraw, not once per byte.
struct BoardFrame::Relay {
    std::mutex mutex;
    BoardFrame* frame = nullptr;
    bool pending = false;

    // Runs on the board's thread. The post is made with the mutex held, so the frame's destructor,
    // which needs the mutex to clear frame, cannot go on to destroy the target in between.
    void Notify() {
        std::lock_guard lock(mutex);
        if (frame == nullptr || pending) return;
        pending = true;
        BoardFrame* target = frame;
        target->CallAfter([target] { target->ChangeNoticed(); });
    }
    void Polled() {
        std::lock_guard lock(mutex);
        pending = false;
    }
};

BoardFrame::BoardFrame(VirtualBoard& board, const std::string& portName, std::chrono::steady_clock::time_point start)
    : wxFrame(nullptr, wxID_ANY, Utf8("Pelidrome virtual board — ") + wxString::FromUTF8(portName)),
      board_(board),
      portName_(portName),
      relay_(std::make_shared<Relay>()),
      log_(start),
      timer_(this),
      redrawTimer_(this) {
    auto* root = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(BuildBoardSide(root), 0, wxEXPAND | wxALL, 8);
    sizer->Add(BuildLogSide(root), 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    root->SetSizer(sizer);
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(root, 1, wxEXPAND);
    SetSizerAndFit(frameSizer);
    SetSize(wxSize(GetSize().x, std::max(GetSize().y, 760)));

    relay_->frame = this;
    // The board's thread may still run a copied listener after the frame is gone. The weak pointer
    // then finds no relay, or Notify finds a null frame, and either way nothing is posted.
    std::weak_ptr<Relay> relay = relay_;
    board_.SetListener([relay] {
        if (auto r = relay.lock()) r->Notify();
    });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { PollBoard(); });  // either timer
    // The steady timer also serves what no notice announces, such as log rows changed by Expire as
    // time passes.
    timer_.Start(kPollMs);
    PollBoard();
}

BoardFrame::~BoardFrame() {
    timer_.Stop();
    redrawTimer_.Stop();
    {
        std::lock_guard lock(relay_->mutex);
        relay_->frame = nullptr;
    }
    board_.SetListener({});
    DestroyChildren();  // the log view reads log_, which goes before the base class
}

wxWindow* BoardFrame::BuildBoardSide(wxWindow* parent) {
    auto* panel = new wxPanel(parent);
    auto* column = new wxBoxSizer(wxVERTICAL);

    // What to do next, beside the cable it is mostly about.
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    hint_ = new wxStaticText(panel, wxID_ANY, wxString());
    hint_->SetFont(hint_->GetFont().Bold());
    top->Add(hint_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    plug_ = new wxButton(panel, wxID_ANY, "Plug in");  // the longer label sizes the button
    plug_->Bind(wxEVT_BUTTON, &BoardFrame::OnPlug, this);
    top->Add(plug_, 0, wxALIGN_CENTER_VERTICAL);
    column->Add(top, 0, wxEXPAND | wxBOTTOM, 8);

    lcd_ = new LcdPanel(panel);
    column->Add(lcd_, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 2);
    // Without auto-resize a new label leaves the control's width alone, so the text stays centred
    // and PollBoard can set it without a new layout.
    lcdText_ = new wxStaticText(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    column->Add(lcdText_, 0, wxEXPAND | wxBOTTOM, 6);

    auto* outputs =
        new wxStaticBoxSizer(wxVERTICAL, panel, "Outputs (an LED lights when the program sets its pin to 0)");
    leds_ = new LedPanel(outputs->GetStaticBox());
    outputs->Add(leds_, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 4);
    column->Add(outputs, 0, wxEXPAND | wxBOTTOM, 6);

    auto* thermistor = new wxStaticBoxSizer(wxVERTICAL, panel, "Thermistor");
    wxWindow* box = thermistor->GetStaticBox();
    slider_ =
        new wxSlider(box, wxID_ANY, 250, kSliderMin, kSliderMax, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
    slider_->SetLineSize(1);
    slider_->SetPageSize(10);
    slider_->Bind(wxEVT_SLIDER, &BoardFrame::OnSlider, this);
    auto* scale = new wxBoxSizer(wxHORIZONTAL);
    scale->Add(new wxStaticText(box, wxID_ANY, Utf8("−30 °C")), 0, wxALIGN_CENTER_VERTICAL);
    scale->Add(slider_, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);
    scale->Add(new wxStaticText(box, wxID_ANY, Utf8("+80 °C")), 0, wxALIGN_CENTER_VERTICAL);
    thermistor->Add(scale, 0, wxEXPAND | wxALL, 4);
    temperatureText_ = new wxStaticText(box, wxID_ANY, wxString());
    thermistor->Add(temperatureText_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
    column->Add(thermistor, 0, wxEXPAND | wxBOTTOM, 6);

    // Same order as kModes: OnFaultSwitch uses the selected index to look up the mode there.
    const wxString modes[] = {"Answer normally", "Answer nothing", "Refuse every byte (reply F1)",
                              "Ask for every byte twice (reply FE)"};
    faults_ =
        new wxRadioBox(panel, wxID_ANY, "Faults", wxDefaultPosition, wxDefaultSize, 4, modes, 2, wxRA_SPECIFY_COLS);
    faults_->Bind(wxEVT_RADIOBOX, &BoardFrame::OnFaultSwitch, this);
    column->Add(faults_, 0, wxEXPAND | wxBOTTOM, 6);

    auto* line = new wxStaticBoxSizer(wxVERTICAL, panel, "Line as the program configured it");
    // Four empty lines reserve the height for the longest text: one line on the opening or closing
    // and three from DescribeSettings.
    lineText_ = new wxStaticText(line->GetStaticBox(), wxID_ANY, "\n\n\n");
    line->Add(lineText_, 0, wxEXPAND | wxALL, 4);
    column->Add(line, 0, wxEXPAND);

    panel->SetSizer(column);
    return panel;
}

wxWindow* BoardFrame::BuildLogSide(wxWindow* parent) {
    auto* panel = new wxPanel(parent);
    auto* box = new wxStaticBoxSizer(wxVERTICAL, panel, "Wire log");
    // The view reads log_ itself, so each change to log_ has to be followed by ShowLogChanges.
    logView_ = new WireLogView(box->GetStaticBox(), log_);
    logView_->SetMinSize(wxSize(320, 160));  // the columns may scroll; the window stays narrow
    box->Add(logView_, 1, wxEXPAND | wxALL, 4);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* clear = new wxButton(box->GetStaticBox(), wxID_CLEAR, "Clear");
    auto* save = new wxButton(box->GetStaticBox(), wxID_SAVEAS, wxString::FromUTF8("Save…"));
    clear->Bind(wxEVT_BUTTON, &BoardFrame::OnClearLog, this);
    save->Bind(wxEVT_BUTTON, &BoardFrame::OnSaveLog, this);
    buttons->AddStretchSpacer();
    buttons->Add(clear, 0, wxRIGHT, 6);
    buttons->Add(save, 0);
    box->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
    panel->SetSizer(box);
    return panel;
}

// Limits the redraws that notices cause to one per kRedrawMs: a notice that comes too early arms
// the one-shot timer for the time left. Were kRedrawMs 40 and the last poll 25 ms ago, it would
// wait 15 ms. Until that poll pending stays set in the relay, so further changes post nothing.
void BoardFrame::ChangeNoticed() {
    if (redrawTimer_.IsRunning()) return;
    const auto since = std::chrono::steady_clock::now() - lastPoll_;
    const auto wait = std::chrono::milliseconds(kRedrawMs) - since;
    if (wait <= std::chrono::milliseconds(0)) {
        PollBoard();
        return;
    }
    redrawTimer_.StartOnce(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
}

void BoardFrame::PollBoard() {
    // From here on a change is noticed again; what happened before is read below.
    relay_->Polled();
    lastPoll_ = std::chrono::steady_clock::now();
    ++polls_;
    redrawTimer_.Stop();
    const BoardState state = board_.State();
    lcd_->SetState(state);
    const wxString lcdText = LcdStatus(state);
    if (lcdText != lcdText_->GetLabel()) lcdText_->SetLabel(lcdText);
    leds_->SetOutputs(state.outputs);
    ShowTemperature(state);
    ShowLine();
    const auto [bytes, events] = board_.TakeTraceAndLineEvents();
    // The row count and the last row's text from before are kept, because a poll without new bytes
    // can still change the log through Expire.
    const std::size_t rows = log_.Rows().size();
    const wxString last = rows > 0 ? wxString::FromUTF8(log_.Rows().back().Text()) : wxString();
    log_.Append(bytes, events);
    log_.Expire(std::chrono::steady_clock::now());
    // The size test also protects back(): it is reached only if the count is unchanged and above
    // 0, so the log is not empty.
    if (log_.Rows().size() != rows || !bytes.empty() || !events.empty() ||
        (rows > 0 && wxString::FromUTF8(log_.Rows().back().Text()) != last))
        logView_->ShowLogChanges();
}

void BoardFrame::ShowTemperature(const BoardState& state) {
    // An unchanged temperature leaves slider and text alone. SetValue sends no slider event, so
    // moving the slider here does not come back through OnSlider.
    if (state.temperature == shownTemperature_) return;
    shownTemperature_ = state.temperature;
    const int position = static_cast<int>(std::lround(state.temperature * 10));
    if (position != slider_->GetValue()) slider_->SetValue(position);
    // The two bytes are shown low byte first: a sample of 0x0123 appears as 23 01.
    temperatureText_->SetLabel(
        wxString::Format(Utf8("%.1f °C: the next temperature reading gets %u (data bytes %02X %02X)"),
                         state.temperature, state.sample, state.sample & 0xFF, state.sample >> 8));
}

void BoardFrame::ShowText(wxStaticText* text, const wxString& label) {
    if (text->GetLabel() == label) return;
    text->SetLabel(label);
    // The frame is laid out again only when the text really changed, as this runs on every poll.
    Layout();
}

void BoardFrame::ShowLine() {
    const LineStatus line = board_.Line();
    const wxString port = wxString::FromUTF8(portName_);
    ShowText(lineText_, DescribeLine(line, board_.Settings(), port));
    // The reason of a failed PlugIn takes the hint's place until the plug button is pressed again.
    ShowText(hint_, plugTrouble_.empty() ? Hint(line, port) : plugTrouble_);
    const wxString plug = line.pluggedIn ? "Unplug" : "Plug in";
    if (plug_->GetLabel() != plug) {
        plug_->SetLabel(plug);
        plug_->SetToolTip(line.pluggedIn ? "Pull the cable: the program's reads and writes fail"
                                         : "Put the cable back: " + port + " can be opened again");
    }
}

wxString BoardFrame::LineText() const { return lineText_->GetLabel(); }
wxString BoardFrame::HintText() const { return hint_->GetLabel(); }

void BoardFrame::OnSlider(wxCommandEvent&) {
    board_.SetTemperature(SliderTemperature(slider_->GetValue()));
    PollBoard();
}

void BoardFrame::OnFaultSwitch(wxCommandEvent&) {
    const int i = faults_->GetSelection();
    if (i >= 0 && i < static_cast<int>(std::size(kModes))) board_.SetMode(kModes[i]);
}

void BoardFrame::OnPlug(wxCommandEvent&) {
    plugTrouble_.clear();
    // Asks the board, not the button's label, which lags until the next poll when a fault has hung
    // up the line.
    if (board_.Line().pluggedIn) {
        // Blocks the GUI thread until the board's thread has closed the line. That thread may be
        // in the listener, which must therefore not wait for the GUI; Notify only posts.
        board_.HangUp();
    } else {
        std::string error;
        if (!board_.PlugIn(&error)) plugTrouble_ = "Cannot plug in again: " + wxString::FromUTF8(error);
    }
    PollBoard();
}

void BoardFrame::OnClearLog(wxCommandEvent&) {
    // Empties the window's log only; bytes the board still holds come in with the next poll.
    log_.Clear();
    logView_->ShowLogChanges();
}

void BoardFrame::OnSaveLog(wxCommandEvent&) {
    wxFileDialog dialog(this, "Save the wire log", wxString(), "wire-log.txt", "Text files (*.txt)|*.txt|All files|*",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // The timers go on while the dialog is open, so the file also gets rows logged in the
    // meantime.
    if (dialog.ShowModal() != wxID_OK) return;
    std::string error;
    const wxString path = dialog.GetPath();
    if (!log_.Save(path.utf8_string(), &error)) {
        wxMessageBox(wxString::Format("Cannot write %s:\n%s", path, wxString::FromUTF8(error)), "Save wire log",
                     wxOK | wxICON_ERROR, this);
    }
}

}  // namespace sim
