#pragma once
// The face a font request actually gets. Font systems answer a request for
// a family they lack with some other face (fontconfig: the language's
// default), so the name asked for proves nothing.
#include <vector>

#include <wx/font.h>
#include <wx/string.h>

struct ObtainedFace {
    std::vector<wxString> families;  // every name of the face drawn, localised ones too
    bool proportional = false;
    bool japanese = false;  // has the kana and kanji the dialogs show

    bool IsNamed(const wxString& family) const;
};

ObtainedFace FaceObtainedFor(const wxFont& font);
