// The dialogs' texts as GTK draws them: in the face the layout was made for,
// and each whole inside its control's rectangle. Registered again for each
// of the users' locales (tests/app/CMakeLists.txt).
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <pango/pangofc-font.h>

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <wx/choice.h>

#include "app/about_dialog.h"
#include "res/dialog_templates.h"
#include "res/resource_ids.h"
#include "tests/app/app_rig.h"
#include "tests/support/gui_test_support.h"
#include "tests/support/test_locale.h"

using namespace std::chrono_literals;

namespace {

// The template's own face where a machine has it, else the one with its
// metrics that the set-up installs.
bool IsDesignedFace(const std::vector<std::string>& families) {
    // One matching name is enough, since a face can list several; an empty list fails.
    for (const std::string& name : families) {
        if (name == res::kMainDialog.fontFace || name == "IPAPGothic") return true;
    }
    return false;
}

// Stays empty for a null font or one not backed by fontconfig, so the caller sees a face that
// matches nothing.
std::vector<std::string> Families(PangoFont* font) {
    std::vector<std::string> names;
    if (!font || !PANGO_IS_FC_FONT(font)) return names;
    FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(font));
    FcChar8* family = nullptr;
    // A face may carry its family name several times, for instance once per language, so the index
    // runs until fontconfig has no further value.
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        // The string belongs to the font's pattern; the copy lets the names outlive it.
        names.emplace_back(reinterpret_cast<const char*>(family));
    }
    return names;
}

// For failure messages: {"A", "B"} becomes "A, B", and an empty list still prints something
// readable.
std::string Joined(const std::vector<std::string>& names) {
    std::string all;
    for (const std::string& name : names) all += (all.empty() ? "" : ", ") + name;
    return all.empty() ? "(no fontconfig face)" : all;
}

// Every face the layout's glyphs are drawn with, fallbacks included.
std::vector<std::vector<std::string>> FacesDrawn(PangoLayout* layout) {
    std::vector<std::vector<std::string>> faces;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    // A new iterator already stands on the first run, so the body comes before the first advance.
    // The run is null at the end of a line, which the check skips.
    do {
        if (PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter))
            faces.push_back(Families(run->item->analysis.font));
    } while (pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
    return faces;
}

// Doubles as its own GtkCallback: `found` carries the caller's vector down the widget tree.
// gtk_container_forall also visits a container's internal children, which gtk_container_foreach
// would leave out.
void CollectLabels(GtkWidget* widget, gpointer found) {
    auto& labels = *static_cast<std::vector<GtkLabel*>*>(found);
    if (GTK_IS_LABEL(widget)) {
        labels.push_back(GTK_LABEL(widget));
    } else if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), CollectLabels, found);
    }
}

// Depth-first search for the first cell view. The caller must set the pointer to null beforehand,
// because a non-null one ends the search at once.
void FindCellView(GtkWidget* widget, gpointer found) {
    auto** view = static_cast<GtkWidget**>(found);
    // gtk_container_forall can't be stopped early, so the remaining siblings still arrive here
    // after a find and must not replace it.
    if (*view) return;
    if (GTK_IS_CELL_VIEW(widget)) {
        *view = widget;
    } else if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), FindCellView, found);
    }
}

GdkRectangle Allocation(GtkWidget* widget) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    return allocation;
}

// Both rectangles must be measured from the same origin. Touching edges count as inside: x 10 with
// width 20 fits an outer rectangle from 0 to 30, while width 21 doesn't.
bool Inside(const GdkRectangle& inner, const GdkRectangle& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// Size first, then position: 40x12+5+3 is 40 wide and 12 high at x 5, y 3.
std::string Text(const GdkRectangle& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
           std::to_string(r.y);
}

// A shown text: the label GTK draws it with, inside the dialog's control.
struct ShownText {
    // Both widget pointers are borrowed from a dialog that lives inside ForEachDialog, so they
    // must not be kept after its callback returns.
    GtkLabel* label;
    GtkWidget* control;
    std::string text;
};

// The main dialog and the About box, each shown and drawn, with every text
// their controls show (the edit boxes' contents scroll, so they are left out).
void ForEachDialog(const std::function<void(wxDialog&, const std::vector<ShownText>&)>& check) {
    AppRig rig;
    CAboutDialog about;
    for (wxDialog* dialog : {static_cast<wxDialog*>(rig.dialog), static_cast<wxDialog*>(&about)}) {
        SCOPED_TRACE(dialog->GetTitle().utf8_string());
        dialog->Show();
        // Showing only starts the work; the event loop has to run before the labels are mapped and
        // have their final allocations.
        PumpFor(300ms);
        std::vector<ShownText> texts;
        for (wxWindow* child : dialog->GetChildren()) {
            auto* control = GTK_WIDGET(child->GetHandle());
            std::vector<GtkLabel*> labels;
            CollectLabels(control, &labels);
            for (GtkLabel* label : labels) {
                if (gtk_widget_get_mapped(GTK_WIDGET(label)))
                    texts.push_back({label, control, gtk_label_get_text(label)});
            }
        }
        check(*dialog, texts);
        dialog->Hide();
    }
}

// The lists and their fixed entries.
struct ListEntries {
    int id;
    std::span<const char* const> entries;
};

// Both tests walk this table, so a list added here is checked for face and for fit. Each needs at
// least one entry, as the font test reads the first.
const ListEntries kLists[] = {{IDC_PORT, res::kPortEntries}, {IDC_SPEED, res::kSpeedEntries}};

}  // namespace

TEST(Font, DialogsAreDrawnInTheDesignedFaceInThisLocale) {
    RecordProperty("locale", RequestedTestLocale());
    std::size_t checked = 0;
    ForEachDialog([&](wxDialog&, const std::vector<ShownText>& texts) {
        // A fatal failure leaves only this lambda; ForEachDialog still goes on to the next dialog.
        ASSERT_FALSE(texts.empty());
        for (const ShownText& shown : texts) {
            SCOPED_TRACE(shown.text);
            for (const auto& face : FacesDrawn(gtk_label_get_layout(shown.label))) {
                EXPECT_TRUE(IsDesignedFace(face)) << "drawn in " << Joined(face);
                ++checked;
            }
        }
    });
    // Guards against passing with next to nothing examined. The count is of drawn runs over both
    // dialogs, so a label drawn in two runs adds two.
    EXPECT_GT(checked, 10u);
    // The closed lists draw their entries in the dialog's font too.
    AppRig rig;
    for (const ListEntries& list : kLists) {
        GtkWidget* view = nullptr;
        FindCellView(GTK_WIDGET(rig.dialog->FindWindow(list.id)->GetHandle()), &view);
        ASSERT_TRUE(view);
        // Made from the view's own Pango context, so it takes the view's font without the entry
        // being selected. Unlike a label's layout, this one belongs to the caller and needs the
        // unref below.
        PangoLayout* layout = gtk_widget_create_pango_layout(view, list.entries[0]);
        for (const auto& face : FacesDrawn(layout)) EXPECT_TRUE(IsDesignedFace(face)) << Joined(face);
        g_object_unref(layout);
    }
}

// Wrapped where the control wraps, each text must lie inside its label and
// the label inside its control, with nothing cut short.
TEST(Layout, NoTextIsClippedInThisLocale) {
    RecordProperty("locale", RequestedTestLocale());
    ForEachDialog([&](wxDialog& dialog, const std::vector<ShownText>& texts) {
        std::size_t templateTexts = 0;
        const res::DialogTemplate& dialogTemplate =
            dynamic_cast<CAboutDialog*>(&dialog) ? res::kAboutDialog : res::kMainDialog;
        for (const res::ControlTemplate& item : dialogTemplate.controls) {
            const bool hasText = item.text && *item.text && item.kind != res::ControlKind::Edit &&
                                 item.kind != res::ControlKind::StaticIcon;
            templateTexts += hasText;
        }
        // The About box's help line beside them.
        EXPECT_EQ(texts.size(), templateTexts + (dialogTemplate.id == IDD_ABOUTBOX ? 1 : 0));
        for (const ShownText& shown : texts) {
            SCOPED_TRACE(shown.text);
            PangoLayout* layout = gtk_label_get_layout(shown.label);
            EXPECT_FALSE(pango_layout_is_ellipsized(layout));
            EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0);
            PangoRectangle logical;
            pango_layout_get_pixel_extents(layout, nullptr, &logical);
            int x = 0, y = 0;
            gtk_label_get_layout_offsets(shown.label, &x, &y);
            const GdkRectangle drawn{x + logical.x, y + logical.y, logical.width, logical.height};
            const GdkRectangle label = Allocation(GTK_WIDGET(shown.label));
            const GdkRectangle control = Allocation(shown.control);
            EXPECT_TRUE(Inside(drawn, label)) << "text " << Text(drawn) << ", label " << Text(label);
            EXPECT_TRUE(Inside(label, control)) << "label " << Text(label) << ", control " << Text(control);
        }
    });
    // A closed list shows the selected entry in its cell view.
    AppRig rig;
    rig.dialog->Show();
    PumpFor(300ms);
    for (const ListEntries& list : kLists) {
        GtkWidget* view = nullptr;
        FindCellView(GTK_WIDGET(rig.dialog->FindWindow(list.id)->GetHandle()), &view);
        ASSERT_TRUE(view);
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(view));
        ASSERT_TRUE(cells);
        int xpad = 0, ypad = 0;
        g_object_get(cells->data, "xpad", &xpad, "ypad", &ypad, nullptr);
        g_list_free(cells);
        const GdkRectangle room = Allocation(view);
        for (const char* entry : list.entries) {
            SCOPED_TRACE(entry);
            PangoLayout* layout = gtk_widget_create_pango_layout(view, entry);
            int width = 0, height = 0;
            pango_layout_get_pixel_size(layout, &width, &height);
            g_object_unref(layout);
            EXPECT_LE(width + 2 * xpad, room.width);
            EXPECT_LE(height + 2 * ypad, room.height);
        }
    }
    rig.dialog->Hide();
}
