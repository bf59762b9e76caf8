/*
 * Counts pixels in screen grabs by brightness, by exact colour, or by difference from another grab
 * matched up in screen coordinates.
 */
#include "tests/support/screen_image.h"

std::size_t ScreenImage::DarkPixels() const {
    std::size_t n = 0;
    for (std::uint32_t p : pixels) {
        const unsigned luma = ((p >> 16 & 0xFF) * 3 + (p >> 8 & 0xFF) * 6 + (p & 0xFF)) / 10;
        if (luma < 128) ++n;
    }
    return n;
}

std::size_t ScreenImage::PixelsOf(std::uint32_t colour) const {
    std::size_t n = 0;
    for (std::uint32_t p : pixels) n += p == colour;
    return n;
}

std::size_t ScreenImage::DifferingPixels(const ScreenImage& other) const {
    std::size_t n = 0;
    for (int y = 0; y < rect.height; ++y) {
        for (int x = 0; x < rect.width; ++x) {
            // With this grab at x 10 and the other at 12, column 0 maps to -2: outside, so counted
            // as differing without reading the other's pixels.
            const int ox = rect.x + x - other.rect.x, oy = rect.y + y - other.rect.y;
            const bool inside = ox >= 0 && oy >= 0 && ox < other.rect.width && oy < other.rect.height;
            n += !inside || At(x, y) != other.At(ox, oy);
        }
    }
    return n;
}
