// Start-up state, layout, ending the dialog, the About box, help, and the
// port's close on the way out.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/choice.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/about_dialog.h"
#include "res/dialog_templates.h"
#include "res/resource_ids.h"
#include "tests/app/app_rig.h"
#include "tests/app/close_counter.h"
#include "tests/support/gui_test_support.h"
#include "res/string_table.h"
#include "tests/support/board_bytes.h"

using namespace std::chrono_literals;

namespace {

// Types a key into `target` (or into whatever has the focus when `target` is
// a top-level window), then processes events until `done` or a second passed.
void TypeKey(
    wxWindow* target, int key, const std::function<bool()>& done = [] { return false; }) {
    // Typed keys go to whatever has the focus, so a control must really hold it before the key is
    // sent. For a top-level window the focus stays where it was, which lets a test type at
    // whatever control the user would have been left on.
    if (!target->IsTopLevel()) {
        target->SetFocus();
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == target; }, 3s)) << "no focus";
    }
    wxUIActionSimulator sim;
    sim.MouseMove(target->GetScreenRect().GetPosition() + wxPoint(2, 2));
    // Gives the loop time to handle the pointer's move before the key arrives.
    PumpFor(50ms);
    sim.Char(key);
    // The outcome is not reported, so callers check the state themselves. With the default `done`
    // the full second passes, which suits a key that is expected to change nothing.
    PumpUntil(done, 1s);
}

}  // namespace

// The checks run inside the modal loop because the initial focus exists only once the dialog is
// shown. The board must have received nothing by the end: opening and closing the dialog without
// Connect sends no byte.
TEST(MainDialog, StartsWithTheDefaults) {
    DialogCatcher catcher;
    AppRig rig;
    RunModal(*rig.dialog, [&] {
        PumpUntil([&] { return wxWindow::FindFocus() != nullptr; }, 3s);
        EXPECT_EQ(rig.dialog->GetTitle(), "Pelidrome");
        EXPECT_EQ(rig.Get<wxChoice>(IDC_PORT)->GetStringSelection(), "COM1");
        EXPECT_EQ(rig.Get<wxChoice>(IDC_SPEED)->GetStringSelection(), "38400");
        EXPECT_EQ(rig.Get<wxChoice>(IDC_SPEED)->GetCount(), 6u);
        // The list may hold more than the nine COM names, so only the minimum is fixed; index 8 is
        // the ninth entry.
        EXPECT_GE(rig.Get<wxChoice>(IDC_PORT)->GetCount(), 9u);
        EXPECT_EQ(rig.Get<wxChoice>(IDC_PORT)->GetString(8), "COM9");
        EXPECT_EQ(rig.Get<wxTextCtrl>(IDC_LCD_TEXT)->GetValue().utf8_string(),
                  std::string(res::kGreetingLine1) + "\n" + std::string(res::kGreetingLine2));
        EXPECT_EQ(rig.Temperature(), "");
        // Needs the ids from IDC_PO4 to IDC_PO7 to be consecutive.
        for (int id = IDC_PO4; id <= IDC_PO7; ++id) EXPECT_FALSE(rig.Get<wxCheckBox>(id)->IsChecked());
        EXPECT_FALSE(rig.Get<wxButton>(IDC_APPLY)->IsEnabled());
        EXPECT_TRUE(rig.Get<wxButton>(IDC_CONNECT)->IsEnabled());
        EXPECT_EQ(wxWindow::FindFocus(), rig.dialog->FindWindow(IDCANCEL));
    });
    EXPECT_TRUE(catcher.messages.empty());
    EXPECT_EQ(rig.board->ReceivedCount(), 0u);
}

// Every control where its template puts it, in template (tab) order, with
// nothing clipped and no two controls overlapping.
TEST(Layout, ControlsFitTheirTemplateBoxesWithoutOverlap) {
    AppRig rig;
    CAboutDialog about;
    const std::pair<wxDialog*, const res::DialogTemplate*> dialogs[] = {{rig.dialog, &res::kMainDialog},
                                                                        {&about, &res::kAboutDialog}};
    for (const auto& [dialog, dialogTemplate] : dialogs) {
        SCOPED_TRACE(dialogTemplate->caption);
        dialog->Show();
        PumpFor(200ms);
        const wxWindowList& children = dialog->GetChildren();
        // The About box's help line comes after the template's controls.
        const std::size_t additions = dialog == &about ? 1 : 0;
        // Fatal on a mismatch, because the loop below pairs the n-th child with the n-th template
        // entry and would otherwise compare unrelated controls.
        ASSERT_EQ(children.size(), dialogTemplate->controls.size() + additions);
        EXPECT_EQ(dialog->GetClientSize(),
                  dialog->ConvertDialogToPixels(wxSize(dialogTemplate->cx, dialogTemplate->cy)));
        if (additions) {
            const wxRect help = children.back()->GetRect();
            EXPECT_EQ(help, wxRect(dialog->ConvertDialogToPixels(CAboutDialog::kHelpLine.GetPosition()),
                                   dialog->ConvertDialogToPixels(CAboutDialog::kHelpLine.GetSize())));
            EXPECT_TRUE(wxRect(dialog->GetClientSize()).Contains(help));
            EXPECT_GE(help.height, children.back()->GetBestSize().y) << "the help line is clipped";
        }
        std::size_t i = 0;
        for (const wxWindow* child : children) {
            // The help line has no template entry, so the walk stops before it. It still takes
            // part in the overlap check, where the inner loop goes through all children.
            if (i == dialogTemplate->controls.size()) break;
            const res::ControlTemplate& item = dialogTemplate->controls[i++];
            SCOPED_TRACE(wxString::FromUTF8(item.text));
            // Entries marked kNoId have no id of their own to compare; position and size are still
            // checked for them.
            if (item.id != res::kNoId) {
                EXPECT_EQ(child->GetId(), item.id);
            }
            const wxRect rect = child->GetRect();
            EXPECT_TRUE(wxRect(dialog->GetClientSize()).Contains(rect));
            const wxPoint origin = dialog->ConvertDialogToPixels(wxPoint(item.x, item.y));
            EXPECT_EQ(rect.x, origin.x);
            // A static text may sit at another height than its template says, but its left edge
            // must match and it must stay inside the client area.
            if (item.kind != res::ControlKind::StaticText) {
                EXPECT_EQ(rect.y, origin.y);
            }
            if (!dynamic_cast<const wxStaticText*>(child) &&
                !dynamic_cast<const wxTextCtrl*>(child)) {  // text may scroll
                EXPECT_LE(child->GetBestSize().y, rect.height);
                // A closed list may cut a long device path, as on Windows.
                if (!dynamic_cast<const wxChoice*>(child)) {
                    EXPECT_LE(child->GetBestSize().x, rect.width);
                }
            }
            // A group box surrounds other controls by design, so it is left out on both sides of
            // the overlap check.
            if (dynamic_cast<const wxStaticBox*>(child)) continue;
            for (const wxWindow* other : children) {
                if (other == child || dynamic_cast<const wxStaticBox*>(other)) continue;
                EXPECT_FALSE(rect.Intersects(other->GetRect()))
                    << "overlaps " << other->GetLabel() << " (id " << other->GetId() << ")";
            }
        }
        dialog->Hide();
    }
}

// A list's arrow drawn at any size but the theme's icon size is drawn from
// the scalable icon, which loads the SVG loader: 8 MB for two arrows.
TEST(Layout, ListArrowsAreDrawnWithoutTheSvgLoader) {
    // Looks for the name in the process's own memory map, which lists each shared library loaded
    // at that moment, whoever loaded it.
    auto mapped = [](const char* library) {
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);) {
            if (line.find(library) != std::string::npos) return true;
        }
        return false;
    };
    ASSERT_FALSE(mapped("librsvg")) << "loaded before the dialog: the case shows nothing";
    AppRig rig;
    bool painted = false;
    rig.dialog->Bind(wxEVT_PAINT, [&painted](wxPaintEvent& event) {
        painted = true;
        // Skip passes the event on, so the dialog still paints itself as it would without this
        // handler.
        event.Skip();
    });
    rig.dialog->Show();
    EXPECT_TRUE(PumpUntil([&] { return painted; }, 5s));
    PumpFor(200ms);  // the lists are drawn after the dialog's own paint
    EXPECT_TRUE(rig.Get<wxChoice>(IDC_PORT)->IsShownOnScreen());
    EXPECT_FALSE(mapped("librsvg"));
    rig.dialog->Hide();
}

// Each case gets a new rig, since a case may end its dialog. The text "ab" with the caret behind
// it makes both outcomes visible: Enter in the LCD box must give "ab\n" and leave the dialog open,
// while an ending by OK must leave "ab" in m_strLcd.
TEST(MainDialog, EndsByKeysButtonsAndCloseBox) {
    struct Case {
        const char* name;
        int focus;  // control to focus, 0 for none
        int key;    // key to type, 0 for none
        std::function<void(CMainDialog&)> act;
        int result;  // ShowModal's result; 0: still open afterwards
    };
    const Case cases[] = {
        {"Esc in the LCD box", IDC_LCD_TEXT, WXK_ESCAPE, {}, wxID_CANCEL},
        {"Enter in the LCD box", IDC_LCD_TEXT, WXK_RETURN, {}, 0},
        {"Enter on the port list", IDC_PORT, WXK_RETURN, {}, IDOK},
        {"Enter on a check box", IDC_PO6, WXK_RETURN, {}, IDOK},
        {"Enter on the focused Exit button", IDCANCEL, WXK_RETURN, {}, wxID_CANCEL},
        {"Exit button", 0, 0, [](CMainDialog& d) { Click(d.FindWindow(IDCANCEL)); }, wxID_CANCEL},
        {"close box", 0, 0, [](CMainDialog& d) { d.Close(); }, wxID_CANCEL},
        {"Esc after Connect was clicked", 0, 0,
         [](CMainDialog& d) {
             d.FindWindow(IDC_CONNECT)->SetFocus();
             Click(d.FindWindow(IDC_CONNECT));
             // Passing the dialog rather than a control keeps TypeKey from moving the focus, so
             // Esc is tried from wherever the click on Connect left it.
             TypeKey(&d, WXK_ESCAPE, [&d] { return !d.IsModal(); });
         },
         wxID_CANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogCatcher catcher;
        AppRig rig;
        bool openAfter = false;
        const int result = RunModal(*rig.dialog, [&] {
            rig.Get<wxTextCtrl>(IDC_LCD_TEXT)->SetValue("ab");
            rig.Get<wxTextCtrl>(IDC_LCD_TEXT)->SetInsertionPointEnd();
            const auto ended = [&] { return !rig.dialog->IsModal(); };
            // For cases without a key the focus id is 0 and is not looked up.
            if (c.key) TypeKey(rig.dialog->FindWindow(c.focus), c.key, ended);
            if (c.act) c.act(*rig.dialog);
            PumpFor(100ms);
            // Recorded inside the callback because the modal loop is over once RunModal returns,
            // whatever the case did.
            openAfter = rig.dialog->IsModal();
        });
        // For a dialog that stayed open the value from RunModal says nothing about the key, so it
        // is not compared.
        if (c.result == 0) {
            EXPECT_TRUE(openAfter);
            EXPECT_EQ(rig.Get<wxTextCtrl>(IDC_LCD_TEXT)->GetValue(), "ab\n");
        } else {
            EXPECT_EQ(result, c.result);
        }
        if (c.result == IDOK) {
            // OK moves the controls' values into the members first.
            EXPECT_EQ(rig.dialog->m_strLcd, "ab");
            // Enter on the check box must act as OK and not toggle the box.
            EXPECT_FALSE(rig.Get<wxCheckBox>(IDC_PO6)->IsChecked());
        }
        EXPECT_TRUE(catcher.messages.empty());
    }
}

// F1 gives the same message wherever it is pressed: in the main dialog, in a
// message box, in the About box and in the history window, each shown for real.
TEST(Help, F1SaysThereIsNoHelpFileInEveryWindow) {
    enum class Where { MainDialog, MessageBox, AboutBox, HistoryWindow };
    const std::pair<const char*, Where> cases[] = {{"main dialog", Where::MainDialog},
                                                   {"message box", Where::MessageBox},
                                                   {"About box", Where::AboutBox},
                                                   {"history window", Where::HistoryWindow}};
    const wxString expected =
        wxString::FromUTF8("ヘルプ ファイル ") + ExpectedCaption() + wxString::FromUTF8(".HLP を開けません。");
    for (const auto& [name, where] : cases) {
        SCOPED_TRACE(name);
        DialogCatcher catcher;
        AppRig rig;
        // Number of messages expected ahead of the help message. In the message box case the
        // failed Connect gives messages[0], so the help text is looked for in messages[1]; in the
        // other cases it is messages[0].
        std::size_t before = 0;
        if (where == Where::MessageBox) {
            // A silent board makes Connect fail, which brings up the message box to press F1 in.
            // The catcher is told to show one box for real, as a box it only recorded could take
            // no key.
            rig.board->SetMode(sim::Mode::Silent);
            catcher.realMessageBoxes = 1;
            before = 1;
        }
        // Serves the message box and the About box: both are modal, so the key has to be typed
        // from here while they are open, and the box must then be ended for the test to go on.
        catcher.onOtherDialog = [&](wxDialog& box) {
            TypeKey(&box, WXK_F1, [&] { return catcher.messages.size() > before; });
            if (box.IsModal()) box.EndModal(wxID_OK);
        };
        RunModal(*rig.dialog, [&] {
            switch (where) {
                case Where::MainDialog:
                    TypeKey(rig.dialog->FindWindow(IDCANCEL), WXK_F1, [&] { return !catcher.messages.empty(); });
                    break;
                case Where::MessageBox: Click(rig.Get<wxButton>(IDC_CONNECT)); break;
                case Where::AboutBox: {
                    wxCommandEvent command(wxEVT_MENU, IDM_ABOUTBOX);
                    rig.dialog->ProcessWindowEvent(command);
                    break;
                }
                case Where::HistoryWindow: {
                    wxCommandEvent command(wxEVT_MENU, IDM_HISTORY);
                    rig.dialog->ProcessWindowEvent(command);
                    // New top-level windows are added at the end of wx's list, so the last one is
                    // the history window just opened. The assertion after it catches the case
                    // where none was opened and the dialog itself is still last.
                    wxWindow* history = wxTopLevelWindows.GetLast()->GetData();
                    ASSERT_NE(history, rig.dialog);
                    TypeKey(history, WXK_F1, [&] { return !catcher.messages.empty(); });
                    break;
                }
            }
        });
        EXPECT_FALSE(catcher.watchdogFired);
        // An exact count, so a key press handled twice, by a box and again by the dialog behind
        // it, would fail as well.
        ASSERT_EQ(catcher.messages.size(), before + 1);
        EXPECT_EQ(catcher.messages[before].caption, ExpectedCaption());
        EXPECT_EQ(catcher.messages[before].text, expected);
    }
}

// The box takes no more lines than it shows, as the template's box without
// vertical auto-scroll does on Windows, and shows no scroll bar.
TEST(LcdBox, EnterGivesNoMoreLinesThanTheBoxShowsAndAPasteIsKeptWhole) {
    struct Case {
        const char* name;
        const char* text;
        long caret;  // -1: at the end
        const char* after;
    };
    // Two lines already, so a further Enter must be refused wherever the caret is. "ab" is one
    // line and may grow to two, as may the empty box. The string must outlive the cases, which
    // hold pointers into it.
    const std::string greeting = std::string(res::kGreetingLine1) + "\n" + std::string(res::kGreetingLine2);
    const Case cases[] = {
        {"last visible line", greeting.c_str(), -1, greeting.c_str()},
        {"first line of two", greeting.c_str(), 4, greeting.c_str()},
        {"one line", "ab", -1, "ab\n"},
        {"empty box", "", 0, "\n"},
    };
    DialogCatcher catcher;
    AppRig rig;
    RunModal(*rig.dialog, [&] {
        auto* lcd = rig.Get<wxTextCtrl>(IDC_LCD_TEXT);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            lcd->ChangeValue(c.text);
            if (c.caret < 0) {
                lcd->SetInsertionPointEnd();
            } else {
                lcd->SetInsertionPoint(c.caret);
            }
            // Returns as soon as the text changes. Where Enter must be refused nothing changes and
            // the whole second is waited, so a late line break would still be seen.
            TypeKey(lcd, WXK_RETURN, [&] { return lcd->GetValue() != c.text; });
            PumpFor(100ms);
            EXPECT_EQ(lcd->GetValue(), c.after);
        }
        // A paste is what the box holds, however many lines it has.
        lcd->ChangeValue("");
        ASSERT_TRUE(wxTheClipboard->Open());
        // The clipboard takes ownership of the data object, so it is not deleted here.
        wxTheClipboard->SetData(new wxTextDataObject("one\ntwo\nthree\nfour"));
        wxTheClipboard->Close();
        lcd->SetFocus();
        PumpFor(100ms);
        wxUIActionSimulator sim;
        sim.Char('v', wxMOD_CONTROL);
        PumpUntil([&] { return !lcd->GetValue().empty(); }, 2s);
        EXPECT_EQ(lcd->GetValue(), "one\ntwo\nthree\nfour");
        // With four lines the box is already past its limit. Enter must add nothing, and must not
        // cut the pasted text back either.
        TypeKey(lcd, WXK_RETURN);
        EXPECT_EQ(lcd->GetValue(), "one\ntwo\nthree\nfour");
        PumpFor(200ms);
        // GTK may keep a scroll bar widget that is not on screen, so having one is fine as long as
        // it is not mapped.
        GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(lcd->GetHandle()));
        EXPECT_FALSE(bar && gtk_widget_get_mapped(bar)) << "vertical scroll bar shown";
    });
    EXPECT_TRUE(catcher.messages.empty());
}

TEST(GuiTests, FailOnGtkWarnings) {
    // Passes only if the logged message raises one non-fatal test failure containing the given
    // text. It thereby proves that the GUI tests notice GTK's messages; without that, a warning in
    // another test could go by unseen.
    EXPECT_NONFATAL_FAILURE(g_log("Gtk", G_LOG_LEVEL_WARNING, "%s", "a test warning"), "Gtk-WARNING: a test warning");
    EXPECT_NONFATAL_FAILURE(g_log("Gtk", G_LOG_LEVEL_CRITICAL, "%s", "a test critical"),
                            "Gtk-CRITICAL: a test critical");
}

TEST(AboutBox, OpensFromTheAboutCommandWhileThePollCarriesOn) {
    DialogCatcher catcher;
    AppRig rig;
    std::size_t pollsDuringAbout = 0;
    wxString caption, version;
    // Runs while the About box is open. The trace is cleared first, so the 0xD3 bytes counted
    // after 2.3 seconds were all received during that time and none stem from Connect.
    catcher.onOtherDialog = [&](wxDialog& about) {
        caption = about.GetTitle();
        // Taken by position: the version text must stay the second child of the box.
        version = about.GetChildren()[1]->GetLabel();
        rig.board->ClearTrace();
        PumpFor(2300ms);
        pollsDuringAbout = CountByte(testsupport::ReceivedBytes(*rig.board), 0xD3);
        TypeKey(about.FindWindow(IDOK), WXK_ESCAPE, [&] { return !about.IsModal(); });
    };
    RunModal(*rig.dialog, [&] {
        Click(rig.Get<wxButton>(IDC_CONNECT));
        wxCommandEvent command(wxEVT_MENU, IDM_ABOUTBOX);
        rig.dialog->ProcessWindowEvent(command);
        // Esc was meant for the About box alone, so the main dialog must still be running.
        EXPECT_TRUE(rig.dialog->IsModal());
    });
    ASSERT_EQ(catcher.otherDialogs.size(), 1u);
    EXPECT_EQ(catcher.otherDialogs[0], "wxDialog");
    EXPECT_FALSE(catcher.watchdogFired) << "Esc did not close the About box";
    EXPECT_EQ(caption, wxString::FromUTF8("Pelidromeのﾊﾞｰｼﾞｮﾝ情報"));
    EXPECT_EQ(version, "Pelidrome Version 1.0");
    EXPECT_GE(pollsDuringAbout, 1u);
}

// Follows one descriptor through both outcomes of Connect. When connected, it is still open after
// the modal loop (count 0) and closed by deleting the dialog (count 1). After a failed Connect it
// is closed at once (count 1), and the deletion must not close it again. The counter includes
// closes of descriptors that are no longer open, so a second close would show as 2.
TEST(MainDialog, ClosesThePortExactlyOnce) {
    for (const bool boardAnswers : {true, false}) {
        SCOPED_TRACE(boardAnswers ? "connected" : "after a failed Connect");
        DialogCatcher catcher;
        AppRig rig;
        if (!boardAnswers) rig.board->SetMode(sim::Mode::Silent);
        int fd = -1;
        // After a failed Connect the port is closed before the checks below, so its descriptor is
        // noted while the message is being reported. On success it is read after the click
        // instead.
        catcher.onMessage = [&] { fd = rig.dialog->m_hPort.fd; };
        RunModal(*rig.dialog, [&] {
            // Descriptor numbers are reused, so closes from the set-up or an earlier round must
            // not count towards this port.
            ResetCloseCounts();
            Click(rig.Get<wxButton>(IDC_CONNECT));
            if (boardAnswers) fd = rig.dialog->m_hPort.fd;
        });
        ASSERT_GE(fd, 0);
        EXPECT_EQ(CloseCount(fd), boardAnswers ? 0 : 1);
        delete rig.dialog;
        // Leaves the rig no pointer to the dialog deleted above.
        rig.dialog = nullptr;
        EXPECT_EQ(CloseCount(fd), 1);
    }
}
