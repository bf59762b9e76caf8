#pragma once
// Where the board window goes: X11-style WIDTHxHEIGHT+X+Y, either half optional.
#include <optional>
#include <string_view>

namespace sim {

struct WindowGeometry {
    int width = 0, height = 0;  // 0: the window's own size
    std::optional<int> x, y;
};

std::optional<WindowGeometry> ParseGeometry(std::string_view text);

}  // namespace sim
