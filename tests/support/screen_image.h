#pragma once
// A rectangle of the screen and its pixels, as a screen test grabs them
// (X11 on Linux, GDI under Wine).
#include <cstddef>
#include <cstdint>
#include <vector>

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Pixels of a rectangle of the screen, 0xRRGGBB.
struct ScreenImage {
    ScreenRect rect;
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * rect.width + x)]; }
    // Pixels darker than mid-grey (text, not borders or background).
    std::size_t DarkPixels() const;
    std::size_t PixelsOf(std::uint32_t colour) const;
    // Pixels that differ from `other`'s over the same rectangle.
    std::size_t DifferingPixels(const ScreenImage& other) const;
};
