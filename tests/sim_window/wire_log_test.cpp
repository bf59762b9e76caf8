// The wire log's text, its limit and its file; the window geometry option.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/window/geometry.h"
#include "sim/window/wire_log.h"

namespace {

using Clock = std::chrono::steady_clock;
using Dir = sim::TraceEntry::Direction;

// Stamps byte i at t0 plus 1.5 s plus i microseconds and alternates the direction, beginning with
// FromProgram. {0xD5, 0xFA} becomes D5 from the program at 1.500000 and FA to it at 1.500001. Each
// call counts from zero again.
std::vector<sim::TraceEntry> Bytes(Clock::time_point t0, std::initializer_list<std::uint8_t> bytes) {
    std::vector<sim::TraceEntry> out;
    int i = 0;
    for (std::uint8_t b : bytes) {
        out.push_back({t0 + std::chrono::microseconds(1500000 + i), i % 2 ? Dir::ToProgram : Dir::FromProgram, b});
        ++i;
    }
    return out;
}

TEST(WireLog, DropsTheOldestLinesPastItsLimit) {
    const auto t0 = Clock::now();
    sim::WireLog log(t0, 3);
    EXPECT_EQ(log.Append(Bytes(t0, {0xD5, 0xFA})), 0u);
    // Two lines are held and three arrive, five against a limit of 3, so the return value is the 2
    // dropped ones: D5 and the first FA.
    EXPECT_EQ(log.Append(Bytes(t0, {0xDD, 0xFA, 0x0F})), 2u);
    ASSERT_EQ(log.Lines().size(), 3u);
    EXPECT_EQ(log.Lines().front().byte, "DD");
    // 0F is the third byte of its batch, index 2, hence the even-index direction and the time
    // ending in 2.
    EXPECT_EQ(log.Lines().back().Text(), "1.500002 PC→board 0F");
    EXPECT_EQ(log.Lines()[1].Text(), "1.500001 board→PC FA");
}

TEST(WireLog, SavesPlainTextAndReportsWhyItCannot) {
    const auto t0 = Clock::now();
    sim::WireLog log(t0);
    log.Append(Bytes(t0, {0xD3, 0xFA}));
    // The process id keeps test processes running at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("wire-log-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string error;
    ASSERT_TRUE(log.Save((dir / "log.txt").string(), &error)) << error;
    std::ifstream in(dir / "log.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "1.500000 PC→board D3\n1.500001 board→PC FA\n");

    // The directory "missing" was never created, so the file cannot be opened there.
    EXPECT_FALSE(log.Save((dir / "missing" / "log.txt").string(), &error));
    EXPECT_FALSE(error.empty());
    std::filesystem::remove_all(dir);
}

TEST(WindowGeometry, ParsesSizeAndPosition) {
    // Rows with ok false fill their numbers with zeros that are never compared. "640x480+10" shows
    // that a position needs both offsets, and "+10+20" that a size left out is reported as 0 by 0.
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
        // The assertion stops the test on a mismatch, so the comparisons below run only when a
        // value was both expected and returned.
        ASSERT_EQ(g.has_value(), c.ok);
        if (!g) continue;
        EXPECT_EQ(g->width, c.width);
        EXPECT_EQ(g->height, c.height);
        // An absent offset becomes -1 to fit the table; "640x480" therefore expects -1 for both.
        EXPECT_EQ(g->x.value_or(-1), c.x);
        EXPECT_EQ(g->y.value_or(-1), c.y);
    }
}

}  // namespace
