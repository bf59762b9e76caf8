/*
 * Parses a window size, a position or both, each step removing what it has read from the front of
 * the text, and returns nothing unless the whole text fits the form.
 */
#include "sim/view/geometry.h"

#include <charconv>

namespace sim {
namespace {

// Reads digits at the front of text; nullopt when there are none.
std::optional<int> Number(std::string_view& text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes a minus sign, so negative values are turned away here; one too large for
    // int fails through ec.
    if (ec != std::errc() || end == text.data() || value < 0) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

}  // namespace

std::optional<WindowGeometry> ParseGeometry(std::string_view text) {
    WindowGeometry g;
    if (text.empty()) return std::nullopt;
    if (text.front() != '+') {
        const auto w = Number(text);
        if (!w || text.empty() || (text.front() != 'x' && text.front() != 'X')) return std::nullopt;
        text.remove_prefix(1);
        const auto h = Number(text);
        if (!h || *w == 0 || *h == 0) return std::nullopt;
        g.width = *w;
        g.height = *h;
    }
    // From "800x600+10+20" this point sees "+10+20". After a size alone nothing is left, and x and
    // y stay unset.
    if (!text.empty()) {
        if (text.front() != '+' || text.size() < 2 || text[1] == '-') return std::nullopt;
        text.remove_prefix(1);
        g.x = Number(text);
        if (!g.x || text.empty() || text.front() != '+') return std::nullopt;
        text.remove_prefix(1);
        g.y = Number(text);
        if (!g.y || !text.empty()) return std::nullopt;
    }
    return g;
}

}  // namespace sim
