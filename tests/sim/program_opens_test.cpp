// The line's events are kept for a reader that may come late: bounded,
// newest kept.
#include "sim/program_opens.h"

#include <gtest/gtest.h>

namespace {

using Kind = sim::LineEvent::Kind;

TEST(ProgramOpens, PastItsLimitDropsTheOldestLineEvents) {
    sim::ProgramOpens opens;
    const auto t0 = sim::ProgramOpens::Clock::now();
    const int added = 1000;
    // Times one nanosecond apart let each event be told from the others by its time alone.
    for (int i = 0; i < added; ++i) opens.AddEvent(Kind::PluggedIn, t0 + std::chrono::nanoseconds(i));

    const std::vector<sim::LineEvent> kept = opens.TakeEvents();
    ASSERT_FALSE(kept.empty());
    ASSERT_LT(kept.size(), static_cast<std::size_t>(added)) << "no limit";
    // For example, with 256 kept, dropped is 744 and the first one kept must carry t0 + 744 ns.
    const auto dropped = static_cast<int>(added - kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i)
        ASSERT_EQ(kept[i].time, t0 + std::chrono::nanoseconds(dropped + static_cast<int>(i))) << i;
    // Taking hands the events over, so a second call finds nothing.
    EXPECT_TRUE(opens.TakeEvents().empty());
}

}  // namespace
