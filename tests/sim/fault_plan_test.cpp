// What the board answers to each byte under scripted faults and standing
// modes, carried out on the real firmware model.
#include "sim/fault_plan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using sim::Fault;
using Kind = sim::Fault::Kind;
using Mode = sim::Mode;
using std::chrono::milliseconds;

// "FA", "FA 01 02", "-" for no reply, "hang up"; "+50ms" for a held reply.
std::string Describe(const sim::ByteAction& action, const std::vector<std::uint8_t>& reply) {
    // Tested first, so a hang-up hides whatever reply bytes or delay came with it.
    if (action.reply == sim::ByteAction::Reply::HangUp) return "hang up";
    std::string s;
    // Room for a space, two digits and the terminating zero.
    char hex[4];
    for (std::uint8_t b : reply) {
        std::snprintf(hex, sizeof hex, s.empty() ? "%02X" : " %02X", b);
        s += hex;
    }
    if (s.empty()) s = "-";
    // Comes after the "-" substitution, so a delay stays visible even without reply bytes. It is
    // only written out; nothing here waits for it.
    if (action.late.count() > 0) s += " +" + std::to_string(action.late.count()) + "ms";
    return s;
}

// Feeds the bytes in order, each counted as the next index; the replies
// joined by " | ".
std::string Answers(sim::FaultPlan& plan, sim::DeviceModel& model, const std::vector<std::uint8_t>& bytes,
                    std::size_t first = 0) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Asked once per byte and in order, because the plan keeps state between calls: a standing
        // silence, or a re-send it has asked for. The index is first + i, so a later call can
        // carry on the count, as {0xD5} with first = 2 does for the third byte.
        const sim::ByteAction a = plan.Decide(first + i);
        if (!out.empty()) out += " | ";
        out += Describe(a, sim::Carry(a, bytes[i], model));
    }
    return out;
}

// Faults are matched by byte index, re-sends included. With Repeat(1, 2) and D9 41 41 41 D5, index
// 0 is executed, indexes 1 and 2 get FE, index 3 delivers the operand and index 4 is a new
// command. In RepeatOnce mode each fresh byte gets FE and its re-send is executed, so D9 D9 41 41
// gives FE FA FE FA.
TEST(FaultPlan, AnswersEachByteAsTheFaultsAndTheModeSay) {
    struct Case {
        const char* name;
        // Added in this order, which matters: the first fault that settles the reply at an index
        // wins, while delays and unasked bytes at that index add up.
        std::vector<Fault> faults;
        Mode mode;
        std::vector<std::uint8_t> bytes;
        const char* replies;
    };
    // 25 C reads 0x8000 on channel 0.
    const Case cases[] = {
        {"faults only at their index",
         {Fault::At(Kind::Reject, 2)},
         Mode::Normal,
         {0xD5, 0xD5, 0xD5, 0xD5},
         "FA | FA | F1 | FA"},
        {"a rejected operand drops its command",
         {Fault::At(Kind::Reject, 1)},
         Mode::Normal,
         {0xD9, 0x41, 0x41},
         "FA | F1 | F1"},
        {"garbage drops the command too", {Fault::Garbage(1, 0x7F)}, Mode::Normal, {0xD9, 0x41, 0xD5}, "FA | 7F | FA"},
        {"repeat counts the re-sends",
         {Fault::Repeat(1, 2)},
         Mode::Normal,
         {0xD9, 0x41, 0x41, 0x41, 0xD5},
         "FA | FE | FE | FA | FA"},
        {"repeat below one asks once", {Fault::Repeat(0, 0)}, Mode::Normal, {0xD5, 0xD5}, "FE | FA"},
        {"short ADC keeps only the low byte", {Fault::At(Kind::ShortAdc, 1)}, Mode::Normal, {0xD3, 0x00}, "FA | FA 00"},
        {"short ADC on another byte changes nothing",
         {Fault::At(Kind::ShortAdc, 0)},
         Mode::Normal,
         {0xD3, 0x00},
         "FA | FA 00 80"},
        {"silence sticks over later faults",
         {Fault::At(Kind::Silence, 1), Fault::At(Kind::Reject, 2)},
         Mode::Normal,
         {0xD5, 0xD5, 0xD5, 0xD5},
         "FA | - | - | -"},
        {"hang up",
         {Fault::At(Kind::HangUp, 1), Fault::Unasked(1, {0x01})},
         Mode::Normal,
         {0xD5, 0xD5},
         "FA | hang up"},
        {"hang up even when silenced",
         {Fault::At(Kind::Silence, 0), Fault::At(Kind::HangUp, 1)},
         Mode::Normal,
         {0xD5, 0xD5},
         "- | hang up"},
        {"late ones add up",
         {Fault::Late(0, milliseconds(40)), Fault::Late(0, milliseconds(10))},
         Mode::Normal,
         {0xD5, 0xD5},
         "FA +50ms | FA"},
        {"unasked bytes follow the reply",
         {Fault::Unasked(0, {0x01, 0x02}), Fault::Unasked(0, {0x03})},
         Mode::Normal,
         {0xD5},
         "FA 01 02 03"},
        {"unasked bytes go without a reply",
         {Fault::At(Kind::Silence, 0), Fault::Unasked(0, {0x01})},
         Mode::Normal,
         {0xD5},
         "01"},
        {"late and unasked leave the decision to the next fault",
         {Fault::Late(0, milliseconds(5)), Fault::Unasked(0, {0x01}), Fault::At(Kind::Reject, 0)},
         Mode::Normal,
         {0xD5},
         "F1 01 +5ms"},
        {"the first fault added decides",
         {Fault::At(Kind::Reject, 0), Fault::Garbage(0, 0x00)},
         Mode::Normal,
         {0xD5},
         "F1"},
        {"silent mode", {}, Mode::Silent, {0xD5, 0xD5}, "- | -"},
        {"reject mode drops every command", {}, Mode::RejectAll, {0xD9, 0x41}, "F1 | F1"},
        {"repeat mode asks once for each byte", {}, Mode::RepeatOnce, {0xD9, 0xD9, 0x41, 0x41}, "FE | FA | FE | FA"},
        {"a scripted fault beats the mode", {Fault::At(Kind::Repeat, 0)}, Mode::RejectAll, {0xD5, 0xD5}, "FE | F1"},
        {"a scripted fault beats silent mode",
         {Fault::At(Kind::Reject, 1)},
         Mode::Silent,
         {0xD5, 0xD5, 0xD5},
         "- | F1 | -"},
        // The scripted byte leaves the mode's asked-for re-send pending.
        {"a scripted fault in repeat mode",
         {Fault::At(Kind::Reject, 1)},
         Mode::RepeatOnce,
         {0xD5, 0xD5, 0xD5, 0xD5},
         "FE | F1 | FA | FE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new plan and model for each case, so indexes start at 0 and no silence, pending
        // re-send or half-finished command carries over.
        sim::FaultPlan plan;
        for (const Fault& f : c.faults) plan.Add(f);
        // Setting the mode leaves the faults already added in place; the cases that mix both
        // depend on it.
        plan.SetMode(c.mode);
        sim::DeviceModel model(25.0);
        EXPECT_EQ(Answers(plan, model, c.bytes), c.replies);
    }
}

TEST(FaultPlan, RepeatedBytesAreExecutedOnce) {
    sim::FaultPlan plan;
    plan.Add(Fault::Repeat(1, 2));
    sim::DeviceModel model;
    // Indexes 1 and 2 are refused and index 3 is executed, so the model gets D9 41 D9 42. The
    // space after AB shows that no further character was written.
    Answers(plan, model, {0xD9, 0x41, 0x41, 0x41, 0xD9, 0x42});
    EXPECT_EQ(model.State().line1.substr(0, 3), "AB ");
}

TEST(FaultPlan, ClearEndsASilenceAndANewModeOrLineForgetsAnAskedRepeat) {
    sim::FaultPlan plan;
    sim::DeviceModel model;
    plan.Add(Fault::At(Kind::Silence, 0));
    EXPECT_EQ(Answers(plan, model, {0xD5, 0xD5}), "- | -");
    plan.Clear();
    // The silence was scripted for index 0 and could not start again at index 2, so this FA shows
    // that Clear ended the standing silence as well as removing the fault.
    EXPECT_EQ(Answers(plan, model, {0xD5}, 2), "FA");

    plan.SetMode(Mode::RepeatOnce);
    EXPECT_EQ(Answers(plan, model, {0xD5}, 3), "FE");
    // The FE above left a re-send pending. Were it kept, the byte at index 4 would count as that
    // re-send and get FA; setting even the same mode again drops it.
    plan.SetMode(Mode::RepeatOnce);
    EXPECT_EQ(Answers(plan, model, {0xD5}, 4), "FE");
    plan.Restart();
    // Restart drops the pending re-send but keeps the mode: the first byte is asked for again and
    // the second is accepted as its re-send.
    EXPECT_EQ(Answers(plan, model, {0xD5, 0xD5}, 5), "FE | FA");
}

}  // namespace
