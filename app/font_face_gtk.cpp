// GTK: Pango resolves the request through fontconfig, with the language of
// the locale; the font it loads is the face drawn.
#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>
#include <pango/pangofc-font.h>

#include <wx/fontutil.h>

#include "app/font_face.h"

namespace {

// Characters of the dialogs' texts a Japanese face must have.
constexpr FcChar32 kJapaneseSample[] = {0x30DD /* ポ */, 0x8868 /* 表 */, 0xFF8A /* ﾊ */, 0x2103 /* ℃ */,
                                        0xFF5E /* ～ */};

}  // namespace

ObtainedFace FaceObtainedFor(const wxFont& font) {
    ObtainedFace face;
    const wxNativeFontInfo* info = font.GetNativeFontInfo();
    if (!info || !info->description) return face;
    PangoContext* context = gdk_pango_context_get();
    PangoFont* loaded = pango_context_load_font(context, info->description);
    if (loaded && PANGO_IS_FC_FONT(loaded)) {
        FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(loaded));
        FcChar8* family = nullptr;
        for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
            face.families.push_back(wxString::FromUTF8(reinterpret_cast<const char*>(family)));
        }
        int spacing = FC_PROPORTIONAL;
        FcPatternGetInteger(pattern, FC_SPACING, 0, &spacing);
        face.proportional = spacing == FC_PROPORTIONAL;
        FcCharSet* characters = nullptr;
        if (FcPatternGetCharSet(pattern, FC_CHARSET, 0, &characters) == FcResultMatch) {
            face.japanese = true;
            for (FcChar32 c : kJapaneseSample) face.japanese = face.japanese && FcCharSetHasChar(characters, c);
        }
    }
    if (loaded) g_object_unref(loaded);
    g_object_unref(context);
    return face;
}
