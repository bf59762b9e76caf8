// When replies would be through on a wire: 11 bits a character, one
// character at a time each way.
#include "sim/wire_pacing.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using Clock = sim::WirePacing::Clock;

TEST(WirePacing, CharacterTimeIsElevenBitTimes) {
    const struct {
        std::uint32_t baud;
        long long ns;
    } cases[] = {{38400, 286458}, {4800, 2291666}, {115200, 95486}, {110, 100'000'000}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(sim::CharacterTime(c.baud).count(), c.ns) << c.baud;
}

TEST(WirePacing, AReplyWaitsForTheByteAndItselfToCrossTheWire) {
    const nanoseconds c = sim::CharacterTime(38400);
    const Clock::time_point t0 = Clock::now();
    const struct {
        const char* name;
        std::size_t replyBytes;
        milliseconds late;
        nanoseconds after;  // due, from the arrival
    } cases[] = {
        {"acknowledgement", 1, milliseconds(0), 2 * c},
        {"ADC reading", 3, milliseconds(0), 4 * c},
        {"held reply", 1, milliseconds(40), c + milliseconds(40) + c},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        sim::WirePacing wire;
        EXPECT_EQ(wire.Due(t0, k.replyBytes, c, k.late) - t0, k.after);
    }
}

TEST(WirePacing, BytesArrivingTogetherCrossOneAfterTheOther) {
    const nanoseconds c = sim::CharacterTime(38400);
    const Clock::time_point t0 = Clock::now();
    sim::WirePacing wire;
    EXPECT_EQ(wire.Due(t0, 1, c, milliseconds(0)) - t0, 2 * c);
    // The second byte arrives whole one character later; the reply line is
    // free again just then.
    EXPECT_EQ(wire.Due(t0, 1, c, milliseconds(0)) - t0, 3 * c);
    // A held reply is held from when its own byte is in.
    EXPECT_EQ(wire.Due(t0, 1, c, milliseconds(1)) - t0, 3 * c + milliseconds(1) + c);
}

TEST(WirePacing, AnAnswerToOurReplyIsTimedFromWhenTheReplyWasDue) {
    const nanoseconds c = sim::CharacterTime(38400);
    const Clock::time_point t0 = Clock::now();
    const struct {
        const char* name;
        nanoseconds sentLate;  // our write after the reply's due time
        nanoseconds answer;    // the next byte's arrival after our write
        nanoseconds due;       // its reply's due time, from t0
        std::size_t outside;   // bytes timed from their arrival, the first included
    } cases[] = {
        // Our own lag does not add up over an update.
        {"answer at once", microseconds(30), microseconds(10), 4 * c, 1},
        {"answer within a character", microseconds(30), c, 4 * c, 1},
        // Any later byte is timed from its arrival, and counted.
        {"answer after a pause", microseconds(30), c + microseconds(1),
         2 * c + microseconds(30) + c + microseconds(1) + 2 * c, 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        sim::WirePacing wire;
        const auto due = wire.Due(t0, 1, c, milliseconds(0));
        const auto sent = due + k.sentLate;
        wire.Sent(due, sent);
        EXPECT_EQ(wire.Due(sent + k.answer, 1, c, milliseconds(0)) - t0, k.due);
        EXPECT_EQ(wire.OutsideWindow(), k.outside);
    }
}

TEST(WirePacing, WithoutWireTimeRepliesStillLeaveInOrder) {
    const Clock::time_point t0 = Clock::now();
    sim::WirePacing wire;
    EXPECT_EQ(wire.Due(t0, 1, nanoseconds(0), milliseconds(50)) - t0, milliseconds(50));
    // Not before the held reply ahead of it.
    EXPECT_EQ(wire.Due(t0 + milliseconds(1), 1, nanoseconds(0), milliseconds(0)) - t0, milliseconds(50));
    EXPECT_EQ(wire.Due(t0 + milliseconds(60), 1, nanoseconds(0), milliseconds(0)) - t0, milliseconds(60));
}

TEST(WirePacing, AFreshLineForgetsTheOldOnesQueue) {
    const nanoseconds c = sim::CharacterTime(4800);
    const Clock::time_point t0 = Clock::now();
    sim::WirePacing wire;
    wire.Due(t0, 3, c, milliseconds(100));
    wire.Restart();
    EXPECT_EQ(wire.Due(t0 + milliseconds(1), 1, c, milliseconds(0)) - t0, milliseconds(1) + 2 * c);
}

}  // namespace
