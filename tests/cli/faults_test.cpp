// The board's failure kinds, each mapped to its exit status, and where on the
// wire the command stops.
#include "tests/cli/board_fixture.h"
#include "tests/support/board_bytes.h"

namespace clitest {
namespace {

using Kind = sim::Fault::Kind;

// The wire field holds the bytes that got out before the command gave up, so it pins down where it
// stopped; code is the exit status and errHas a phrase from the message.
struct FaultCase {
    const char* name;
    std::vector<std::string> args;
    sim::Fault fault;
    int code;
    Bytes wire;
    std::string errHas;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class Faults : public BoardFixture, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Faults, EndWithTheirExitStatus) {
    const FaultCase& c = GetParam();
    Board().AddFault(c.fault);
    const Outcome o = Run(c.args);
    ASSERT_TRUE(o.exited) << o.err;
    EXPECT_EQ(o.code, c.code) << o.err;
    EXPECT_EQ(testsupport::ReceivedBytes(Board()), c.wire);
    EXPECT_NE(o.err.find(c.errHas), std::string::npos) << o.err;
    // Standard output stays empty even when the failure comes late, as with ADC data cut short, so
    // a script gets no partial reading.
    EXPECT_EQ(o.out, "");
}

const Bytes kAbcdef = LcdWire("abcdef", "");

// n must be at most b.size().
Bytes Prefix(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

Bytes WithFirstSentTwice(Bytes b) {
    b.insert(b.begin(), b.front());
    return b;
}

// Fault positions count the bytes the board receives from 0, so a fault at n leaves n + 1 bytes on
// the wire: silence at 6 goes with Prefix(kAbcdef, 7), rejection at 11 with 12. RepeatAskedTwice
// is the exception, as the command byte goes out once more, and a second request to repeat ends
// the command as no reply. Missing, short or unexpected replies exit with 3, rejections with 4, a
// hang-up with 5.
INSTANTIATE_TEST_SUITE_P(
    Cli, Faults,
    ::testing::Values(
        FaultCase{"SilenceToTheCommand", {"temp"}, sim::Fault::At(Kind::Silence, 0), 3, {CMD_READ_ADC}, "no reply"},
        FaultCase{"SilenceToTheOperand", {"temp"}, sim::Fault::At(Kind::Silence, 1), 3, kAdcWire, "no reply"},
        FaultCase{
            "SilenceMidLcd", {"lcd", "abcdef"}, sim::Fault::At(Kind::Silence, 6), 3, Prefix(kAbcdef, 7), "no reply"},
        FaultCase{"RejectedCommandKeepsItsOperand",
                  {"outputs", "none"},
                  sim::Fault::At(Kind::Reject, 0),
                  4,
                  {CMD_WRITE_PORT},
                  "rejected"},
        FaultCase{"RejectedOperand",
                  {"outputs", "none"},
                  sim::Fault::At(Kind::Reject, 1),
                  4,
                  {CMD_WRITE_PORT, 0xF0},
                  "rejected"},
        FaultCase{"RejectedFifthCharacterStopsTheLcd",
                  {"lcd", "abcdef"},
                  sim::Fault::At(Kind::Reject, 11),
                  4,
                  Prefix(kAbcdef, 12),
                  "rejected"},
        FaultCase{"RepeatAskedTwice", {"temp"}, sim::Fault::Repeat(0, 2), 3, {CMD_READ_ADC, CMD_READ_ADC}, "no reply"},
        FaultCase{
            "GarbageReply", {"lcd", "abcdef"}, sim::Fault::Garbage(2, 0x00), 3, Prefix(kAbcdef, 3), "unexpected reply"},
        FaultCase{"ShortAdcData", {"temp", "--raw"}, sim::Fault::At(Kind::ShortAdc, 1), 3, kAdcWire, "no reply"},
        FaultCase{"HangUpAwaitingAReply", {"temp"}, sim::Fault::At(Kind::HangUp, 0), 5, {CMD_READ_ADC}, "I/O error"},
        FaultCase{
            "HangUpMidLcd", {"lcd", "abcdef"}, sim::Fault::At(Kind::HangUp, 5), 5, Prefix(kAbcdef, 6), "I/O error"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(BoardFixture, RepeatAskedOnceIsSentAgainAndSucceeds) {
    Board().AddFault(sim::Fault::Repeat(0, 1));
    const Outcome o = Run({"lcd", "ab"});
    EXPECT_EQ(o.code, 0) << o.err;
    // One request to repeat is within what the tool allows: the first byte goes out twice, the
    // rest once, and no message appears.
    EXPECT_EQ(testsupport::ReceivedBytes(Board()), WithFirstSentTwice(LcdWire("ab", "")));
    EXPECT_EQ(o.err, "");
}

TEST_F(BoardFixture, StandingRejectionIsFour) {
    // Set once, the mode has to hold for all three runs below, unlike a fault tied to one byte
    // position.
    Board().SetMode(sim::Mode::RejectAll);
    EXPECT_EQ(Run({"lcd", "x"}).code, 4);
    EXPECT_EQ(Run({"outputs", "PO4"}).code, 4);
    EXPECT_EQ(Run({"watch", "--count", "1"}).code, 4);
}

}  // namespace
}  // namespace clitest
