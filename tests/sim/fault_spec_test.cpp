/*
 * Parses the text forms of faults and modes and compares the results field by field. One table
 * holds accepted specs with the value of every field, including those the text leaves out, and a
 * list holds specs that must be refused with a message. Modes are plain words and need no table.
 */
#include "sim/fault_spec.h"

#include <gtest/gtest.h>

namespace {

using Kind = sim::Fault::Kind;

TEST(FaultSpec, ParsesEveryKind) {
    struct Case {
        const char* text;
        Kind kind;
        std::size_t at;
        // Stays 1 when the spec has no repeat count.
        int count;
        // Read as hexadecimal with or without 0x, so "AB" gives 0xAB.
        std::uint8_t value;
        long long delayMs;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"silence@5", Kind::Silence, 5, 1, 0, 0, {}},
        {"reject@3", Kind::Reject, 3, 1, 0, 0, {}},
        {"repeat@2", Kind::Repeat, 2, 1, 0, 0, {}},
        {"repeat@2x2", Kind::Repeat, 2, 2, 0, 0, {}},
        {"garbage@4", Kind::Garbage, 4, 1, 0x00, 0, {}},
        {"garbage@4=0x7f", Kind::Garbage, 4, 1, 0x7F, 0, {}},
        {"garbage@0=AB", Kind::Garbage, 0, 1, 0xAB, 0, {}},
        {"late@1:2500ms", Kind::LateReply, 1, 1, 0, 2500, {}},
        {"late@1:40", Kind::LateReply, 1, 1, 0, 40, {}},
        {"late@1:3600000", Kind::LateReply, 1, 1, 0, 3600000, {}},
        {"shortadc@1", Kind::ShortAdc, 1, 1, 0, 0, {}},
        {"hangup@10", Kind::HangUp, 10, 1, 0, 0, {}},
        {"unasked@3=55,66", Kind::Unasked, 3, 1, 0, 0, {0x55, 0x66}},
        {"unasked@0=0xfa", Kind::Unasked, 0, 1, 0, 0, {0xFA}},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto f = sim::ParseFault(c.text, &error);
        // An assertion, since the lines below dereference f. A failure ends the whole test, not
        // just this case.
        ASSERT_TRUE(f) << c.text << ": " << error;
        EXPECT_EQ(f->kind, c.kind) << c.text;
        EXPECT_EQ(f->atByte, c.at) << c.text;
        EXPECT_EQ(f->count, c.count) << c.text;
        EXPECT_EQ(f->value, c.value) << c.text;
        EXPECT_EQ(f->delay.count(), c.delayMs) << c.text;
        EXPECT_EQ(f->bytes, c.bytes) << c.text;
    }
}

TEST(FaultSpec, RefusesMalformedSpecs) {
    // Several of these sit just past a limit: "100" is hexadecimal and exceeds a byte, and 3600001
    // is one over the longest accepted delay. 9300000000000 ms would not fit a signed 64-bit count
    // of nanoseconds. A count of 0 is refused here although Fault::Repeat(0, 0) built in code asks
    // once.
    for (const char* bad : {"", "silence", "silence@", "silence@x", "silence@5=1", "reject@-1", "repeat@2x0",
                            "repeat@2x", "garbage@4=100", "garbage@4=zz", "late@1", "late@1:soon", "late@1:3600001",
                            "late@1:9300000000000", "unasked@3", "unasked@3=55,,66", "unasked@3=", "bogus@1"}) {
        // Declared per spec, so a message left by an earlier one cannot satisfy the check below.
        std::string error;
        EXPECT_FALSE(sim::ParseFault(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(FaultSpec, ParsesModes) {
    EXPECT_EQ(sim::ParseMode("normal"), sim::Mode::Normal);
    EXPECT_EQ(sim::ParseMode("silent"), sim::Mode::Silent);
    EXPECT_EQ(sim::ParseMode("reject"), sim::Mode::RejectAll);
    EXPECT_EQ(sim::ParseMode("repeat"), sim::Mode::RepeatOnce);
    // Mode names are case-sensitive.
    EXPECT_FALSE(sim::ParseMode("Normal"));
}

}  // namespace
