// Windows: the catalogues are built into the program (it stays one file that
// can be copied anywhere), chosen by the user's display language.
#include <windows.h>

#include "res/catalogues.h"
#include "res/mo_catalogue.h"
#include "res/translation.h"

namespace {

MoCatalogue& Chosen() {
    static MoCatalogue catalogue;
    return catalogue;
}

// "ja" for Japanese: the ISO 639 name of the user's display language.
std::string UiLanguage() {
    char name[16] = {};
    const LCID lcid = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (GetLocaleInfoA(lcid, LOCALE_SISO639LANGNAME, name, sizeof name) == 0) return {};
    return name;
}

}  // namespace

void InitTranslations(const std::string&) {
    const std::string language = UiLanguage();
    for (const BuiltInCatalogue& c : BuiltInCatalogues()) {
        if (language == c.language) Chosen() = MoCatalogue(c.bytes);
    }
}

const char* Tr(const char* msgid) {
    const char* translation = Chosen().Find(msgid);
    return translation != nullptr ? translation : msgid;
}
