#pragma once
// The main dialog (template 102): owns the only port handle from a successful
// Connect until the window is destroyed.
#include <wx/dialog.h>
#include <wx/iconbndl.h>

#include "app/poll_timer.h"
#include "app/temperature_history.h"
#include "board/board_link.h"

class wxCheckBox;
class wxTextCtrl;

class CMainDialog : public wxDialog {
public:
    explicit CMainDialog(wxWindow* parent = nullptr);
    ~CMainDialog() override;

    // The data bindings: port list text, speed list index, LCD box text.
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    HANDLE m_hPort;
    wxString m_strPort;
    int m_nSpeed;
    wxString m_strLcd;
    wxIconBundle m_hIcon;

    const TemperatureHistory& History() const { return m_history; }

    static constexpr int kTimerId = 0;
    static constexpr int kTimerPeriodMs = 1000;

protected:
    void OnInitDialog();
    void OnSysCommand(unsigned nID);
    void OnConnect(wxCommandEvent& event);
    void OnApply(wxCommandEvent& event);
    void OnCmdMsg(wxCommandEvent& event);  // clicks of the four check boxes
    void OnTimer(wxTimerEvent& event);
    void OnDestroy();
    void OnCharHook(wxKeyEvent& event);
    void OnOK();

    BOOL UpdateLcd();
    BOOL UpdateOutputs();

private:
    // A failed exchange: one line on the diagnostic output, and when shown
    // the box with its cause.
    void ReportExchangeFailure(BoardResult result);
    void ShowCommError(BoardResult result);

    wxTextCtrl* LcdBox() const;
    wxCheckBox* OutputBox(int id) const;
    // Closes the port when result says its line is gone.
    void CloseIfLineGone(BoardResult result);
    // Back to the disconnected state: port closed, Connect enabled, Apply
    // disabled, temperature box empty. Nothing when no port is open.
    void ClosePort();

    PollTimer m_timer;
    TemperatureHistory m_history;  // every reading, for the history window
    bool m_bDestroyed = false;
    BoardResult m_nLastResult = BOARD_OK;  // of the last LCD update
    bool m_bTickFailing = false;           // a run of failed readings is reported once
};
