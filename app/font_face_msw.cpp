// Windows: the font mapper substitutes as well; the selected font tells its
// face name, pitch and glyphs.
#include <wx/msw/wrapwin.h>

#include "app/font_face.h"

namespace {

constexpr wchar_t kJapaneseSample[] = L"ポ表ﾊ℃～";

}  // namespace

ObtainedFace FaceObtainedFor(const wxFont& font) {
    ObtainedFace face;
    HDC dc = ::CreateCompatibleDC(nullptr);
    if (!dc) return face;
    const HGDIOBJ previous = ::SelectObject(dc, static_cast<HFONT>(font.GetHFONT()));
    wchar_t name[LF_FACESIZE] = {};
    if (::GetTextFaceW(dc, LF_FACESIZE, name) > 0) face.families.push_back(wxString(name));
    TEXTMETRICW metrics{};
    // TMPF_FIXED_PITCH set means a variable pitch.
    if (::GetTextMetricsW(dc, &metrics)) face.proportional = (metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) != 0;
    constexpr int count = static_cast<int>(sizeof kJapaneseSample / sizeof kJapaneseSample[0]) - 1;
    WORD glyphs[count] = {};
    if (::GetGlyphIndicesW(dc, kJapaneseSample, count, glyphs, GGI_MARK_NONEXISTING_GLYPHS) == count) {
        face.japanese = true;
        for (WORD glyph : glyphs) face.japanese = face.japanese && glyph != 0xFFFF;
    }
    ::SelectObject(dc, previous);
    ::DeleteDC(dc);
    return face;
}
