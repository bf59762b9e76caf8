// Windows: the About entry goes into the real system menu, warnings are the
// system's message box (F1 in it asks for help); native controls already
// fit the template's heights.
#include <algorithm>

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/msw/wrapwin.h>

#include "app/message_box.h"
#include "app/platform_window.h"
#include "res/resource_ids.h"

namespace {

// wx gives every multi-line box a vertical scroll bar, and a horizontal one
// with horizontal auto-scroll; the template's box has neither.
class BareMultiLineEdit : public wxTextCtrl {
public:
    WXDWORD MSWGetStyle(long style, WXDWORD* exstyle) const override {
        return wxTextCtrl::MSWGetStyle(style, exstyle) & ~(WS_HSCROLL | WS_VSCROLL | ES_AUTOVSCROLL);
    }
};

}  // namespace

void InstallAboutEntry(wxDialog& dialog, const wxString& text, const std::vector<MenuEntry>& before) {
    wxMenu* systemMenu = dialog.MSWGetSystemMenu();
    if (!systemMenu) return;
    // Apart from Close, the system's last entry.
    if (!before.empty()) systemMenu->AppendSeparator();
    for (const MenuEntry& entry : before) systemMenu->Append(entry.id, entry.text);
    systemMenu->AppendSeparator();
    systemMenu->Append(IDM_ABOUTBOX, text);
}

void TakeInputBesideModalDialog(wxTopLevelWindow&) {}

void PrepareCompactControls(wxDialog&) {}

wxTextCtrl* CreateMultiLineEdit(wxDialog& dialog, int id, const wxString& text, const wxRect& box, long style) {
    // Created in two steps, so that Create sees the override.
    auto* edit = new BareMultiLineEdit;
    edit->Create(&dialog, id, text, box.GetPosition(), box.GetSize(), style);
    return edit;
}

namespace {

void ShowBox(HWND owner, const wxString& text, const wxString& caption, const wxString& secondary = wxString());

// The help message itself: the F1 that opened it arrives there too.
constexpr DWORD kHelpMessageContext = 1;

// F1 inside the box: the system calls this instead of sending WM_HELP.
void CALLBACK OnBoxHelp(LPHELPINFO help) {
    if (help->dwContextId == kHelpMessageContext) return;
    const HWND box = ::GetAncestor(static_cast<HWND>(help->hItemHandle), GA_ROOT);
    ShowBox(box, HelpUnavailableText(), ProgramTitle());
}

void ShowBox(HWND owner, const wxString& text, const wxString& caption, const wxString& secondary) {
    // The classic box has one text: the reason is a paragraph of its own.
    const wxString full = secondary.empty() ? text : text + "\n\n" + secondary;
    // The system's own message box, as the framework shows it; wx's task
    // dialog would drop F1.
    MSGBOXPARAMSW params{};
    params.cbSize = sizeof params;
    params.hwndOwner = owner;
    params.lpszText = full.wc_str();
    params.lpszCaption = caption.wc_str();
    params.dwStyle = MB_OK | MB_ICONEXCLAMATION;
    params.dwContextHelpId = text == HelpUnavailableText() ? kHelpMessageContext : 0;
    params.lpfnMsgBoxCallback = OnBoxHelp;
    ::MessageBoxIndirectW(&params);
}

}  // namespace

void ShowWarningBox(wxWindow* parent, const wxString& text, const wxString& caption, const wxString& secondary) {
    ShowBox(parent ? static_cast<HWND>(parent->GetHWND()) : nullptr, text, caption, secondary);
}

wxString WhereTheHelpIs() { return "Help: README.txt, beside the program"; }

void CallWhenListOpens(wxChoice& list, std::function<bool()> callback) {
    auto opening = [&list, callback] {
        callback();
        int widest = list.GetSize().x;
        for (unsigned i = 0; i < list.GetCount(); ++i) {
            widest = std::max(widest, list.GetTextExtent(list.GetString(i)).x + 2 * GetSystemMetrics(SM_CXEDGE) + 8);
        }
        ::SendMessage(static_cast<HWND>(list.GetHandle()), CB_SETDROPPEDWIDTH, widest, 0);
    };
    // A click or F4 / Alt+Down opens the list after wx has seen the event.
    list.Bind(wxEVT_LEFT_DOWN, [opening](wxMouseEvent& event) {
        opening();
        event.Skip();
    });
    list.Bind(wxEVT_KEY_DOWN, [opening](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if (key == WXK_F4 || (event.AltDown() && (key == WXK_DOWN || key == WXK_UP))) opening();
        event.Skip();
    });
}

// Windows marks an exposed window for painting itself, and Update() paints
// it; Wine marks it only when the thread looks at its queue, as any peek
// does. Nothing is taken off the queue.
void TakeInExposures() {
    MSG message;
    ::PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE | PM_QS_PAINT);
}
