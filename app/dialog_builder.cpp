#include "app/dialog_builder.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/font_face.h"
#include "app/platform_window.h"
#include "app/program_icon.h"

namespace {

using res::ControlKind;
using res::ControlTemplate;

wxString Utf8(const char* text) { return wxString::FromUTF8(text); }

// Dialog units measured once: for a window with its own font wx measures the
// average letter again at every conversion, a text layout each time.
class DialogUnits {
public:
    // 4 by 8 units are the unit base itself, so the conversions below round
    // as wx's own do.
    explicit DialogUnits(const wxWindow& window) : m_base(window.ConvertDialogToPixels(wxPoint(4, 8))) {}

    wxPoint ToPixels(const wxPoint& point) const {
        return wxPoint(Scale(point.x, m_base.x, 4), Scale(point.y, m_base.y, 8));
    }
    wxSize ToPixels(const wxSize& size) const {
        const wxPoint pixels = ToPixels(wxPoint(size.x, size.y));
        return wxSize(pixels.x, pixels.y);
    }

private:
    // Rounded half away from zero, as wx does; a quarter or an eighth is
    // exact in a double.
    static int Scale(int units, int base, int per) {
        return static_cast<int>(std::lround(static_cast<double>(units) * base / per));
    }

    wxPoint m_base;
};

wxFont SwissFont(int pointSize, const wxString& face) {
    return wxFont(wxFontInfo(pointSize).Family(wxFONTFAMILY_SWISS).FaceName(face));
}

// A candidate counts only if the face drawn is that family itself, and a
// proportional Japanese one: a missing family is answered with another face
// (under a Japanese locale fontconfig gives the monospaced IPAGothic). Not
// wxFont::SetFaceName: it checks the name against the families' names in
// the locale's language ("IPA Pゴシック" under ja_JP), so it rejects every
// face there.
wxString ChooseFace(const wxString& wanted, int pointSize) {
    // IPAPGothic has the metrics of the Windows face; the others are
    // proportional Japanese faces that may be installed instead.
    const std::array<wxString, 6> candidates{wanted,       "IPAPGothic",       "TakaoPGothic",
                                             "VL PGothic", "Noto Sans CJK JP", "Droid Sans Fallback"};
    for (const wxString& face : candidates) {
        const ObtainedFace obtained = FaceObtainedFor(SwissFont(pointSize, face));
        if (obtained.IsNamed(face) && obtained.proportional && obtained.japanese) return face;
    }
    return wxString();
}

long EditStyle(unsigned style) {
    long wxStyle = 0;
    if (style & res::kMultiLine) {
        wxStyle |= wxTE_MULTILINE;
        // Horizontal auto-scroll in a multi-line box means no word wrap.
        if (style & res::kAutoHScroll) wxStyle |= wxTE_DONTWRAP;
    }
    if (style & res::kReadOnly) wxStyle |= wxTE_READONLY;
    if (style & res::kRight) wxStyle |= wxTE_RIGHT;
    return wxStyle;
}

// Puts a control of its natural height into the middle of its template box.
void CentreVertically(wxStaticText* label, const wxRect& box) {
    wxCoord width = 0, textHeight = 0;
    label->GetTextExtent(label->GetLabelText(), &width, &textHeight);
    const int height = std::min(textHeight, box.height);
    label->SetSize(box.x, box.y + (box.height - height) / 2, box.width, height);
}

wxWindow* CreateControl(wxDialog& dialog, const DialogUnits& units, const ControlTemplate& item, const wxRect& box) {
    const wxString text = Utf8(item.text);
    switch (item.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
            // Exact fit: the best size is then what the theme needs, not wx's
            // standard button size.
            auto* button = new wxButton(&dialog, item.id, text, box.GetPosition(), box.GetSize(), wxBU_EXACTFIT);
            if (item.kind == ControlKind::DefPushButton) button->SetDefault();
            return button;
        }
        case ControlKind::DropDownList: {
            // The template's height is the open list's; the closed box is as
            // high as a push button.
            const int height = units.ToPixels(wxSize(0, 14)).y;
            return new wxChoice(&dialog, item.id, box.GetPosition(), wxSize(box.width, height));
        }
        case ControlKind::StaticText: {
            auto* label = new wxStaticText(&dialog, item.id, wxString(), box.GetPosition(), box.GetSize(),
                                           wxALIGN_LEFT | wxST_NO_AUTORESIZE);
            if (item.style & res::kNoPrefix) {
                label->SetLabelText(text);
            } else {
                label->SetLabel(text);
            }
            if (item.style & res::kVCenter) CentreVertically(label, box);
            return label;
        }
        case ControlKind::StaticIcon: {
            // An icon static takes the icon's own size.
            const wxBitmap bitmap = ProgramIconBitmap(32);
            return new wxStaticBitmap(&dialog, item.id, bitmap, box.GetPosition(), bitmap.GetSize());
        }
        case ControlKind::GroupBox: return new wxStaticBox(&dialog, item.id, text, box.GetPosition(), box.GetSize());
        case ControlKind::AutoCheckBox: return new wxCheckBox(&dialog, item.id, text, box.GetPosition(), box.GetSize());
        case ControlKind::Edit:
            if (item.style & res::kMultiLine)
                return CreateMultiLineEdit(dialog, item.id, text, box, EditStyle(item.style));
            return new wxTextCtrl(&dialog, item.id, text, box.GetPosition(), box.GetSize(), EditStyle(item.style));
    }
    return nullptr;
}

// GTK's check boxes need more width than the template gives their labels:
// let one grow to its natural width, up to the next control to its right.
void WidenCheckBox(wxDialog& dialog, wxWindow* checkBox) {
    wxRect rect = checkBox->GetRect();
    const int wanted = checkBox->GetBestSize().x;
    if (wanted <= rect.width) return;
    int limit = rect.x + wanted;
    for (const wxWindow* other : dialog.GetChildren()) {
        const wxRect r = other->GetRect();
        if (other == checkBox || dynamic_cast<const wxStaticBox*>(other)) continue;
        const bool sameRow = r.y < rect.GetBottom() && rect.y < r.GetBottom();
        if (sameRow && r.x > rect.x) limit = std::min(limit, r.x);
    }
    rect.width = std::max(rect.width, limit - rect.x);
    checkBox->SetSize(rect);
}

}  // namespace

wxFont DialogFont(const res::DialogTemplate& dialogTemplate) {
    return SwissFont(dialogTemplate.pointSize, ChooseFace(Utf8(dialogTemplate.fontFace), dialogTemplate.pointSize));
}

bool CreateFromTemplate(wxDialog& dialog, wxWindow* parent, const res::DialogTemplate& dialogTemplate, long style) {
    // Dialog units come from the font, so it must be in place before Create.
    dialog.SetFont(DialogFont(dialogTemplate));
    if (!dialog.Create(parent, wxID_ANY, Utf8(dialogTemplate.caption), wxDefaultPosition, wxDefaultSize,
                       wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | style)) {
        return false;
    }
    PrepareCompactControls(dialog);
    const DialogUnits units(dialog);
    for (const ControlTemplate& item : dialogTemplate.controls) {
        const wxRect box(units.ToPixels(wxPoint(item.x, item.y)), units.ToPixels(wxSize(item.cx, item.cy)));
        wxWindow* control = CreateControl(dialog, units, item, box);
        if (control && (item.style & res::kDisabled)) control->Disable();
    }
    for (wxWindow* child : dialog.GetChildren()) {
        if (dynamic_cast<const wxCheckBox*>(child)) WidenCheckBox(dialog, child);
    }
    dialog.SetClientSize(units.ToPixels(wxSize(dialogTemplate.cx, dialogTemplate.cy)));
    return true;
}
