/*
 * Finds a text by its numeric ID with a linear scan of a small constant table; the returned views
 * point at string literals, so they stay valid for the whole run.
 */
#include "res/string_table.h"

#include <array>
#include <utility>

#include "res/resource_ids.h"
#include "res/string_texts.h"

namespace res {
namespace {

constexpr std::array<std::pair<unsigned, std::string_view>, 2> kStrings{{
    {IDS_ABOUTBOX, PELIDROME_TEXT_ABOUTBOX},
    {IDS_COMM_ERROR, PELIDROME_TEXT_COMM_ERROR},
}};

}  // namespace

std::string_view LoadStringResource(unsigned id) {
    for (const auto& [key, text] : kStrings) {
        if (key == id) return text;
    }
    return {};
}

}  // namespace res
