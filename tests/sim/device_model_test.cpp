/*
 * Feeds single bytes to sim::DeviceModel and compares the reply bytes, the display state and the
 * output latch with what is expected. A command and its operand arrive in separate Feed calls, so
 * the model holds the command in between and each test keeps one board for its whole exchange. The
 * table covers the reply streams of short exchanges, while the tests after it look at the state
 * those bytes leave behind. The last tests run SampleForTemperature against TemperatureFromAdc in
 * both directions and past the ends of the sample range.
 */
#include "sim/device_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "board/board_link.h"
#include "res/string_table.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Exchange {
    const char* name;
    Bytes sent;
    // Not split per byte sent, so a case pins the order and total of the replies but not which
    // Feed call returned them.
    Bytes replies;  // every reply byte, concatenated
    // GoogleTest finds this by argument-dependent lookup and prints the case name instead of a
    // dump of the vectors.
    friend void PrintTo(const Exchange& e, std::ostream* os) { *os << e.name; }
};

class DeviceModelExchanges : public testing::TestWithParam<Exchange> {};

TEST_P(DeviceModelExchanges, AnswersAsTheFirmware) {
    sim::DeviceModel board(25.0);
    Bytes replies;
    for (std::uint8_t b : GetParam().sent) {
        // One byte can bring several back: for 0xD3 0x00 the command gives FA and the operand
        // gives FA 00 80, low byte of the sample first.
        const Bytes r = board.Feed(b);
        replies.insert(replies.end(), r.begin(), r.end());
    }
    EXPECT_EQ(replies, GetParam().replies);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DeviceModelExchanges,
    testing::Values(
        Exchange{"LcdStart", {0xD5}, {0xFA}}, Exchange{"LcdChar", {0xD9, 0x41}, {0xFA, 0xFA}},
        Exchange{"LcdInstruction", {0xD7, 0x0E}, {0xFA, 0xFA}}, Exchange{"WritePort", {0xDD, 0xB0}, {0xFA, 0xFA}},
        // 25 C is where the thermistor equals the fixed resistor: half scale.
        Exchange{"ReadAdcChannel0", {0xD3, 0x00}, {0xFA, 0xFA, 0x00, 0x80}},
        Exchange{"ReadAdcOtherChannel", {0xD3, 0x05}, {0xFA, 0xFA, 0x00, 0x00}},
        Exchange{"UnknownCommand", {0x41}, {0xF1}}, Exchange{"UnknownThenKnown", {0x00, 0xD5}, {0xF1, 0xFA}},
        // An operand is any byte, command codes included.
        Exchange{"CommandCodeAsOperand", {0xD9, 0xD3, 0xD5}, {0xFA, 0xFA, 0xFA}},
        Exchange{
            "AllReplyCodesAsOperands", {0xDD, 0xFA, 0xD9, 0xF1, 0xD9, 0xFE}, {0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA}}),
    [](const testing::TestParamInfo<Exchange>& caseInfo) { return std::string(caseInfo.param.name); });

TEST(DeviceModel, LcdUpdateAsTheProgramSendsIt) {
    sim::DeviceModel board;
    auto send = [&](std::uint8_t command, std::uint8_t operand) {
        board.Feed(command);
        board.Feed(operand);
    };
    board.Feed(0xD5);
    send(0xD7, 0x0E);
    for (char c : res::kGreetingLine1) send(0xD9, static_cast<std::uint8_t>(c));
    // 0xC0 is 0x80 plus address 0x40, the start of the second row.
    send(0xD7, 0xC0);
    for (char c : res::kGreetingLine2) send(0xD9, static_cast<std::uint8_t>(c));
    const sim::DeviceState s = board.State();
    EXPECT_EQ(s.line1, res::kGreetingLine1);
    EXPECT_EQ(s.line2, res::kGreetingLine2);
    EXPECT_TRUE(s.displayOn);
    EXPECT_TRUE(s.cursorOn);
    EXPECT_FALSE(s.blinkOn);
    // The second row starts at 0x40 and 16 characters went in, so the counter stands at 0x50.
    EXPECT_EQ(s.addressCounter, 0x50);
    ASSERT_EQ(s.ddram.size(), 128u);

    // The next update's 0xD5 starts from a blank display at address 0.
    board.Feed(0xD5);
    board.Feed(0xD9);
    board.Feed('x');
    EXPECT_EQ(board.State().line1, "x               ");
    EXPECT_EQ(board.State().line2, std::string(16, ' '));
}

TEST(DeviceModel, OutputsLatchTheOperand) {
    sim::DeviceModel board;
    EXPECT_EQ(board.Outputs(), 0xF0);
    board.Feed(0xDD);
    EXPECT_EQ(board.Outputs(), 0xF0);  // not before the operand
    board.Feed(0x70);
    EXPECT_EQ(board.Outputs(), 0x70);
}

TEST(DeviceModel, AdcFollowsTemperature) {
    sim::DeviceModel board(56.4);
    board.Feed(0xD3);
    const Bytes r = board.Feed(0x00);
    ASSERT_EQ(r.size(), 3u);
    // r[0] is the acknowledge; the sample follows, low byte first.
    const std::uint32_t sample = r[1] + 256u * r[2];
    EXPECT_EQ(sample, sim::SampleForTemperature(56.4));
    EXPECT_NEAR(TemperatureFromAdc(sample), 56.4, 0.01);
}

TEST(DeviceModel, AbandonDropsTheWaitingCommand) {
    sim::DeviceModel board;
    board.Feed(0xD9);
    // Without this, 0x41 would be taken as the operand of 0xD9 and shown as an A.
    board.Abandon();
    EXPECT_EQ(board.Feed(0x41), Bytes{0xF1});  // a command again, and not a known one
    EXPECT_EQ(board.State().line1, std::string(16, ' '));
}

// Every sample the formula can give back comes out of its inverse.
TEST(SampleForTemperature, InvertsTemperatureFromAdc) {
    // The counter is wider than 16 bits because a uint16_t would wrap at 65535 and the loop would
    // not end.
    for (std::uint32_t sample = 1; sample <= 65535; ++sample)
        ASSERT_EQ(sim::SampleForTemperature(TemperatureFromAdc(sample)), sample) << sample;
}

TEST(SampleForTemperature, KnownPointsAndLimits) {
    EXPECT_EQ(sim::SampleForTemperature(25.0), 32768);
    for (double t : {-40.0, -0.9, 12.4, 29.4, 56.4, 125.0})
        EXPECT_NEAR(TemperatureFromAdc(sim::SampleForTemperature(t)), t, 0.05) << t;
    EXPECT_EQ(sim::SampleForTemperature(-200.0), 65535);  // colder than -121.1 C reads full scale
    EXPECT_EQ(sim::SampleForTemperature(-273.0), 65535);
    EXPECT_EQ(sim::SampleForTemperature(-400.0), 65535);
    EXPECT_EQ(sim::SampleForTemperature(1e6), 1);  // 0 would read as -273 C
    // NaN fails ordinary comparisons, so a range check alone may let it through to the integer
    // conversion.
    EXPECT_EQ(sim::SampleForTemperature(std::nan("")), 65535);
}

}  // namespace
