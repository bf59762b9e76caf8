#include "app/main_dialog.h"

#include <chrono>
#include <memory>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "app/about_dialog.h"
#include "app/dialog_builder.h"
#include "app/lcd_box_lines.h"
#include "app/message_box.h"
#include "app/platform_window.h"
#include "app/port_list.h"
#include "app/program_icon.h"
#include "board/exchange_failure.h"
#include "board/port_diagnosis.h"
#include "res/line_speeds.h"
#include "res/dialog_templates.h"
#include "res/resource_ids.h"
#include "res/string_table.h"
#include "res/translation.h"

namespace {

wxString FromUtf8(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }

// The control's text with "\r\n" as the line break, as the member keeps it.
wxString WithCrLf(wxString text) {
    text.Replace("\r\n", "\n");
    text.Replace("\n", "\r\n");
    return text;
}

// Painting costs a round trip to the display, a good part of an exchange's
// time on a fast line: only a board that keeps the window waiting needs it.
BetweenExchanges PaintWhenKeptWaiting() {
    using Clock = std::chrono::steady_clock;
    constexpr auto kNoticeable = std::chrono::milliseconds(30);
    auto last = std::make_shared<Clock::time_point>(Clock::now());
    return [last, kNoticeable] {
        if (Clock::now() - *last < kNoticeable) return;
        PaintWaitingWindows();
        *last = Clock::now();
    };
}

}  // namespace

CMainDialog::CMainDialog(wxWindow* parent)
    : m_hPort(INVALID_HANDLE_VALUE),
      m_strPort(res::kDefaultPort),
      m_nSpeed(res::kDefaultSpeedIndex),
      m_strLcd(wxString::FromUTF8(res::kGreetingLine1.data(), res::kGreetingLine1.size()) + "\r\n" +
               wxString::FromUTF8(res::kGreetingLine2.data(), res::kGreetingLine2.size())),
      m_hIcon(ProgramIcons()),
      m_timer(*this, kTimerId),
      m_history(*this) {
    CreateFromTemplate(*this, parent, res::kMainDialog, wxDIALOG_NO_PARENT);
    // No control has ID 1; Enter ends the dialog through OnOK (char hook).
    SetAffirmativeId(IDOK);
    SetEscapeId(IDCANCEL);

    Bind(wxEVT_BUTTON, &CMainDialog::OnConnect, this, IDC_CONNECT);
    Bind(wxEVT_BUTTON, &CMainDialog::OnApply, this, IDC_APPLY);
    Bind(wxEVT_CHECKBOX, &CMainDialog::OnCmdMsg, this, IDC_PO4, IDC_PO7);
    Bind(wxEVT_TIMER, &CMainDialog::OnTimer, this, kTimerId);
    Bind(wxEVT_CHAR_HOOK, &CMainDialog::OnCharHook, this);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent& event) { OnSysCommand(event.GetId()); }, IDM_ABOUTBOX);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_history.ShowWindow(); }, IDM_HISTORY);

    OnInitDialog();
    Centre();
}

CMainDialog::~CMainDialog() { OnDestroy(); }

void CMainDialog::OnInitDialog() {
    InstallPortList(*wxStaticCast(FindWindow(IDC_PORT), wxChoice));
    auto* speed = wxStaticCast(FindWindow(IDC_SPEED), wxChoice);
    for (const char* entry : res::kSpeedEntries) speed->Append(entry);
    TransferDataToWindow();

    const std::string_view aboutText = res::LoadStringResource(IDS_ABOUTBOX);
    if (!aboutText.empty()) {
        InstallAboutEntry(*this, FromUtf8(aboutText), {{IDM_HISTORY, FromUtf8(Tr("Temperature &history..."))}});
    }

    SetIcons(m_hIcon);
    m_timer.Start(std::chrono::milliseconds(kTimerPeriodMs));
    FindWindow(IDCANCEL)->SetFocus();
}

bool CMainDialog::TransferDataToWindow() {
    ChoosePort(*wxStaticCast(FindWindow(IDC_PORT), wxChoice), m_strPort);
    wxStaticCast(FindWindow(IDC_SPEED), wxChoice)->SetSelection(m_nSpeed);
    wxString lcd = m_strLcd;
    lcd.Replace("\r\n", "\n");
    LcdBox()->ChangeValue(lcd);
    return true;
}

bool CMainDialog::TransferDataFromWindow() {
    m_strPort = ChosenPortName(*wxStaticCast(FindWindow(IDC_PORT), wxChoice));
    m_nSpeed = wxStaticCast(FindWindow(IDC_SPEED), wxChoice)->GetSelection();
    m_strLcd = WithCrLf(LcdBox()->GetValue());
    return true;
}

void CMainDialog::OnSysCommand(unsigned nID) {
    if ((nID & 0xFFF0) != IDM_ABOUTBOX) return;
    CAboutDialog about(this);
    about.ShowModal();
}

void CMainDialog::OnConnect(wxCommandEvent&) {
    if (m_hPort != INVALID_HANDLE_VALUE) return;
    TransferDataFromWindow();
    const std::uint32_t rate = res::BitsPerSecondAt(m_nSpeed);
    const std::string name = m_strPort.utf8_string();
    m_hPort = OpenBoardPort(name.c_str(), rate);
    if (m_hPort == INVALID_HANDLE_VALUE) {
        const int error = PortLastError();  // nothing ran since the open
        // The designed text first; the cause and the fix below it and on the diagnostic output.
        const PortDiagnosis diagnosis = ReportOpenFailure(name, error);
        ShowWarning(this, res::kOpenFailedText, diagnosis.advice);
        return;
    }
    if (!UpdateLcd()) {
        // The box comes first: ticks during it still poll the open port
        // (unless its line is gone, when it is closed already).
        ShowCommError(m_nLastResult);
        ClosePort();
        return;
    }
    wxWindow* connect = FindWindow(IDC_CONNECT);
    wxWindow* apply = FindWindow(IDC_APPLY);
    apply->Enable();
    // GTK gives a disabled focus no keys at all, so Esc would stop working.
    if (FindFocus() == connect) apply->SetFocus();
    connect->Disable();
    UpdateOutputs();
}

void CMainDialog::OnApply(wxCommandEvent&) {
    if (m_hPort == INVALID_HANDLE_VALUE) return;
    if (!UpdateLcd()) ShowCommError(m_nLastResult);
}

void CMainDialog::OnCmdMsg(wxCommandEvent& event) {
    UpdateOutputs();
    event.Skip();
}

void CMainDialog::OnTimer(wxTimerEvent& event) {
    if (m_hPort != INVALID_HANDLE_VALUE) {
        std::uint32_t sample = 0;
        auto* box = wxStaticCast(FindWindow(IDC_TEMPERATURE), wxTextCtrl);
        const BoardResult result = ReadAdc(m_hPort, 0, sample, PaintWhenKeptWaiting());
        if (result == BOARD_OK) {
            box->ChangeValue(FormatTemperature(TemperatureFromAdc(sample)));
        } else {
            // A stale value must never look current.
            box->ChangeValue(wxString());
            if (!m_bTickFailing) ReportExchangeFailure(result);
        }
        m_bTickFailing = result != BOARD_OK;
        m_history.Take(result == BOARD_OK ? std::optional(sample) : std::nullopt);
        // Last: closing the port ends the run.
        CloseIfLineGone(result);
    }
    event.Skip();
}

void CMainDialog::OnDestroy() {
    if (m_bDestroyed) return;
    m_bDestroyed = true;
    if (m_hPort != INVALID_HANDLE_VALUE) {
        CloseBoardPort(m_hPort);
        m_timer.Stop();
    }
}

void CMainDialog::OnCharHook(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_F1: ShowHelpUnavailable(this); return;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER: {
            // The LCD box keeps Enter for a new line and a focused button is
            // pressed; anywhere else Enter is the default OK command.
            const wxWindow* focus = FindFocus();
            if (focus == LcdBox() || dynamic_cast<const wxButton*>(focus)) break;
            OnOK();
            return;
        }
        default: break;
    }
    event.Skip();
}

void CMainDialog::OnOK() {
    TransferDataFromWindow();
    EndDialog(IDOK);
}

// Both paint waiting windows between their exchanges: against a board that
// answers late, a full update takes many seconds.
BOOL CMainDialog::UpdateLcd() {
    const wxTextCtrl* box = LcdBox();
    // The failed exchange's cause is kept for the box.
    m_nLastResult = ::WriteLcd(
        m_hPort,
        [box](int line) -> std::string {
            const std::vector<LcdLine> lines = LcdBoxLines(*box);
            return static_cast<size_t>(line) < lines.size() ? lines[line].bytes : std::string();
        },
        {}, PaintWhenKeptWaiting());
    if (m_nLastResult != BOARD_OK) ReportExchangeFailure(m_nLastResult);
    CloseIfLineGone(m_nLastResult);
    return m_nLastResult == BOARD_OK ? 1 : 0;
}

BOOL CMainDialog::UpdateOutputs() {
    const bool open = m_hPort != INVALID_HANDLE_VALUE;
    const BoardResult result =
        ::WriteOutputs(m_hPort, {OutputBox(IDC_PO4)->IsChecked(), OutputBox(IDC_PO5)->IsChecked(),
                                 OutputBox(IDC_PO6)->IsChecked(), OutputBox(IDC_PO7)->IsChecked()},
                       PaintWhenKeptWaiting());
    if (open && result != BOARD_OK) ReportExchangeFailure(result);
    CloseIfLineGone(result);
    return result == BOARD_OK ? 1 : 0;
}

void CMainDialog::ReportExchangeFailure(BoardResult result) {
    const std::string reason = result == BOARD_IO_ERROR ? SystemErrorReason(PortExchangeError(m_hPort)) : std::string();
    WriteDiagnosticLine(ExchangeFailureLine(m_strPort.utf8_string(), result, res::BitsPerSecondAt(m_nSpeed), reason));
}

void CMainDialog::ShowCommError(BoardResult result) {
    ShowWarning(this, res::LoadStringResource(IDS_COMM_ERROR),
                ExchangeFailureAdvice(result, res::BitsPerSecondAt(m_nSpeed)));
}

void CMainDialog::CloseIfLineGone(BoardResult result) {
    // A gone line never works again; a re-plugged adapter needs a new open.
    if (m_hPort != INVALID_HANDLE_VALUE && LineGone(m_hPort, result)) ClosePort();
}

void CMainDialog::ClosePort() {
    if (m_hPort == INVALID_HANDLE_VALUE) return;
    CloseBoardPort(m_hPort);
    m_hPort = INVALID_HANDLE_VALUE;
    m_bTickFailing = false;  // the next connection's readings are a run of their own
    m_history.LineClosed();
    wxWindow* connect = FindWindow(IDC_CONNECT);
    wxWindow* apply = FindWindow(IDC_APPLY);
    connect->Enable();
    // GTK gives a disabled focus no keys at all, so Esc would stop working.
    if (FindFocus() == apply) connect->SetFocus();
    apply->Disable();
    // Nothing is read while disconnected: a value left here would look current.
    wxStaticCast(FindWindow(IDC_TEMPERATURE), wxTextCtrl)->ChangeValue(wxString());
}

wxTextCtrl* CMainDialog::LcdBox() const { return wxStaticCast(FindWindow(IDC_LCD_TEXT), wxTextCtrl); }

wxCheckBox* CMainDialog::OutputBox(int id) const { return wxStaticCast(FindWindow(id), wxCheckBox); }
