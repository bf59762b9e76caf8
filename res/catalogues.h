#pragma once
// The compiled catalogues (po/LL.po) built into a Windows program.
#include <span>
#include <string_view>

struct BuiltInCatalogue {
    const char* language;  // "ja"
    std::string_view bytes;  // the .mo file
};

std::span<const BuiltInCatalogue> BuiltInCatalogues();
