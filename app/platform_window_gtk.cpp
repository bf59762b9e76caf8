// GTK: no system menu, so the About entry is a context menu; the theme's
// padding is trimmed so controls keep the template's heights; the LCD box
// and the warning box are taught what their Windows counterparts do.
#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/dcscreen.h>
#include <wx/gdicmn.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/menu.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "app/box_text_wrap.h"
#include "app/message_box.h"
#include "app/platform_window.h"
#include "res/resource_ids.h"
#include "res/translation.h"

namespace {

constexpr const char* kCompactName = "pelidrome-compact";

// Scoped by widget name, so message boxes keep the theme's look. A list's
// arrow takes 10 pixels of the box, so that a closed list shows "COM12"
// whole, but is drawn at the icon's own 16: at any other size the theme's
// icon is the scalable one, and drawing it loads the SVG loader (librsvg and
// libxml2, 8 MB).
constexpr const char* kCompactCss = R"css(
#pelidrome-compact button { min-height: 0; padding: 0 6px; }
#pelidrome-compact combobox button { min-height: 0; padding: 0 1px 0 3px; }
#pelidrome-compact combobox arrow { min-width: 16px; min-height: 16px; margin: 0 -3px; }
#pelidrome-compact entry { min-height: 0; padding: 0 3px; }
#pelidrome-compact textview text { padding: 0; }
#pelidrome-compact checkbutton { min-height: 0; padding: 0; }
#pelidrome-compact checkbutton label { margin: 0; padding: 0; }
#pelidrome-compact check { min-width: 11px; min-height: 11px; margin: 0 2px 0 0; }
)css";

void InstallCompactCss() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, kCompactCss, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

// The lines the box shows whole; at least one.
int VisibleLines(GtkTextView* view) {
    GdkRectangle visible;
    gtk_text_view_get_visible_rect(view, &visible);
    GtkTextIter first;
    gtk_text_buffer_get_start_iter(gtk_text_view_get_buffer(view), &first);
    int y = 0, height = 0;
    gtk_text_view_get_line_yrange(view, &first, &y, &height);
    return height > 0 ? std::max(1, visible.height / height) : 1;
}

bool IsBackground(const wxObject* object, const wxDialog& dialog) {
    return object == &dialog || dynamic_cast<const wxStaticText*>(object) || dynamic_cast<const wxStaticBox*>(object) ||
           dynamic_cast<const wxStaticBitmap*>(object);
}

struct ListOpening {
    std::function<bool()> callback;
};

// What opens a combo box's menu: a press on its button, a key on the focused
// button, and the popup key binding. The menu is built when it opens and does
// not grow for rows added while it is open, so the callback runs before.
gboolean OnButtonEvent(GtkWidget*, GdkEvent* event, gpointer data) {
    const bool press = event->type == GDK_BUTTON_PRESS && event->button.button == GDK_BUTTON_PRIMARY;
    const bool key = event->type == GDK_KEY_PRESS;
    if (press || key) static_cast<ListOpening*>(data)->callback();
    return FALSE;
}

void OnPopupBinding(GtkComboBox*, gpointer data) { static_cast<ListOpening*>(data)->callback(); }

void FindToggleButton(GtkWidget* widget, gpointer found) {
    auto** button = static_cast<GtkWidget**>(found);
    if (*button != nullptr) return;
    if (GTK_IS_TOGGLE_BUTTON(widget)) {
        *button = widget;
    } else if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), FindToggleButton, found);
    }
}

void DeleteOpening(gpointer data, GClosure*) { delete static_cast<ListOpening*>(data); }

}  // namespace

void InstallAboutEntry(wxDialog& dialog, const wxString& text, const std::vector<MenuEntry>& before) {
    dialog.Bind(wxEVT_CONTEXT_MENU, [&dialog, text, before](wxContextMenuEvent& event) {
        const bool fromKeyboard = event.GetPosition() == wxDefaultPosition;
        if (!fromKeyboard && !IsBackground(event.GetEventObject(), dialog)) {
            event.Skip();
            return;
        }
        wxMenu menu;
        for (const MenuEntry& entry : before) menu.Append(entry.id, entry.text);
        if (!before.empty()) menu.AppendSeparator();
        menu.Append(IDM_ABOUTBOX, text);
        dialog.PopupMenu(&menu);
    });
}

void TakeInputBesideModalDialog(wxTopLevelWindow& window) {
    // A group of its own: a modal dialog's hold on input reaches only its own group.
    GtkWindowGroup* group = gtk_window_group_new();
    gtk_window_group_add_window(group, GTK_WINDOW(window.GetHandle()));
    g_object_unref(group);
}

void PrepareCompactControls(wxDialog& dialog) {
    InstallCompactCss();
    gtk_widget_set_name(GTK_WIDGET(dialog.GetHandle()), kCompactName);
}

wxTextCtrl* CreateMultiLineEdit(wxDialog& dialog, int id, const wxString& text, const wxRect& box, long style) {
    auto* edit = new wxTextCtrl(&dialog, id, text, box.GetPosition(), box.GetSize(), style);
    auto* scrolled = GTK_SCROLLED_WINDOW(edit->GetHandle());
    // Scrolls with the caret, as the template's box does, but shows no bars.
    gtk_scrolled_window_set_policy(scrolled, GTK_POLICY_EXTERNAL, GTK_POLICY_EXTERNAL);
    auto* view = GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(scrolled)));
    // Without vertical auto-scroll a Windows edit box refuses a typed line
    // break that would give it more lines than it shows; a paste is kept whole.
    edit->Bind(wxEVT_KEY_DOWN, [edit, view](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        const bool lineBreak = (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers();
        if (lineBreak && edit->GetNumberOfLines() >= VisibleLines(view)) return;
        event.Skip();
    });
    return edit;
}

void ShowWarningBox(wxWindow* parent, const wxString& text, const wxString& caption, const wxString& secondary) {
    // The generic box, because GTK's native one shows no warning icon; its
    // extended message is the paragraph after the first.
    wxGenericMessageDialog box(parent, text, caption, wxOK | wxICON_WARNING | wxCENTRE);
    if (!secondary.empty()) {
        // About as wide as GTK's own boxes, and never past a small screen.
        // The box's own window exists only once it is shown: measure in the
        // font its text is drawn with.
        const int width = std::min(wxWindow::FromDIP(440, parent), wxGetDisplaySize().x * 3 / 4);
        wxScreenDC dc;
        dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
        box.SetExtendedMessage(
            WrapForBox(secondary, width, [&dc](const wxString& line) { return dc.GetTextExtent(line).x; }));
    }
    // F1 inside the box asks for help as anywhere else in the program, but
    // for the help message itself.
    if (text != HelpUnavailableText()) {
        box.Bind(wxEVT_CHAR_HOOK, [&box](wxKeyEvent& event) {
            if (event.GetKeyCode() != WXK_F1) {
                event.Skip();
                return;
            }
            ShowHelpUnavailable(&box);
        });
    }
    box.ShowModal();
}

wxString WhereTheHelpIs() { return wxString::FromUTF8(Tr("Help: man Pelidrome, and the README")); }

void CallWhenListOpens(wxChoice& list, std::function<bool()> callback) {
    GtkWidget* combo = GTK_WIDGET(list.GetHandle());
    g_object_set(combo, "popup-fixed-width", FALSE, nullptr);
    GtkWidget* button = nullptr;
    gtk_container_forall(GTK_CONTAINER(combo), FindToggleButton, &button);
    auto* opening = new ListOpening{std::move(callback)};
    g_signal_connect_data(combo, "popup", G_CALLBACK(OnPopupBinding), opening, DeleteOpening, GConnectFlags(0));
    if (button != nullptr) g_signal_connect(button, "event", G_CALLBACK(OnButtonEvent), opening);
}

void TakeInExposures() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return;
    // Reading the events marks the exposed areas for painting (GDK does
    // that when it reads an exposure, not when it dispatches one). The
    // others go back as they came, to be handled by the loop in order.
    std::vector<GdkEvent*> waiting;
    while (GdkEvent* event = gdk_display_get_event(display)) waiting.push_back(event);
    for (GdkEvent* event : waiting) {
        gdk_display_put_event(display, event);
        gdk_event_free(event);
    }
}
