// The --geometry option of the board window.
#include <gtest/gtest.h>

#include "sim/view/geometry.h"

namespace {

// Runs a table of strings through sim::ParseGeometry and checks that either the size or the
// position can be left out, while a malformed or half-given string yields no result at all. An
// omitted size comes back as 0 by 0.
TEST(WindowGeometry, ParsesSizeAndPosition) {
    struct {
        const char* text;
        bool ok;
        int width, height, x, y;  // x, y -1: not given
    } cases[] = {
        {"640x1000+640+0", true, 640, 1000, 640, 0},
        {"640x480", true, 640, 480, -1, -1},
        {"+10+20", true, 0, 0, 10, 20},
        {"", false, 0, 0, 0, 0},
        {"640", false, 0, 0, 0, 0},
        {"0x480", false, 0, 0, 0, 0},
        {"640x480+10", false, 0, 0, 0, 0},
        {"640x480-10-10", false, 0, 0, 0, 0},
        {"640x480+10+20junk", false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto g = sim::ParseGeometry(c.text);
        ASSERT_EQ(g.has_value(), c.ok);
        // A rejected string has no fields to compare; the zeros in its case are filler.
        if (!g) continue;
        EXPECT_EQ(g->width, c.width);
        EXPECT_EQ(g->height, c.height);
        EXPECT_EQ(g->x.value_or(-1), c.x);
        EXPECT_EQ(g->y.value_or(-1), c.y);
    }
}

}  // namespace
