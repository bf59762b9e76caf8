// GTK draws with fontconfig's faces, which match a family by every name it has.
#include <fontconfig/fontconfig.h>

#include "sim/window/installed_face.h"

namespace sim {

namespace {

bool Installed(const char* family) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcObjectSet* wanted = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, wanted);
    const bool found = fonts != nullptr && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace

wxString FirstInstalledFace(std::initializer_list<const char*> families) {
    for (const char* family : families)
        if (Installed(family)) return wxString::FromUTF8(family);
    return wxString();
}

}  // namespace sim
