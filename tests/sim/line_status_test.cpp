// What the board sees of the program's side of the line: opens and closes,
// and the cable pulled and plugged in again.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "board/board_link.h"
#include "board/board_port.h"
#include "board/port/port_names_posix.h"
#include "sim/virtual_board.h"
#include "tests/sim/program_side.h"
#include "tests/support/temp_runtime_dir.h"
#include "tests/support/time_helpers.h"

namespace {

using simtest::Bytes;
using simtest::ProgramSide;
using std::chrono::milliseconds;
using Kind = sim::LineEvent::Kind;

// The board notices opens and closes some time after they happen, so tests poll for them. The
// leading :: is needed because plain lookup would stop at this one-argument function.
bool WaitFor(const std::function<bool()>& done) { return ::WaitFor(done, std::chrono::seconds(5), milliseconds(2)); }

// Drops the times, so that a sequence of events can be compared as a whole.
std::vector<Kind> Kinds(const std::vector<sim::LineEvent>& events) {
    std::vector<Kind> kinds;
    for (const auto& e : events) kinds.push_back(e.kind);
    return kinds;
}

TEST(LineStatus, FollowsTheProgramsOpensUntilTheLastClose) {
    auto board = sim::VirtualBoard::Create();
    ASSERT_TRUE(board);
    EXPECT_FALSE(board->Line().programOpen);
    EXPECT_FALSE(board->Line().everOpened);
    EXPECT_TRUE(board->Line().pluggedIn);

    // Held by pointer so that each descriptor can be closed at a chosen point, independently of
    // the other.
    auto first = std::make_unique<ProgramSide>(board->SlavePath());
    ASSERT_TRUE(WaitFor([&] { return board->Line().programOpen; }));
    auto second = std::make_unique<ProgramSide>(board->SlavePath());
    first.reset();
    // The reply shows the board has read past the first close.
    EXPECT_EQ(second->Send(0xD5), Bytes{0xFA});
    EXPECT_TRUE(board->Line().programOpen) << "closed while a descriptor is still open";

    // Written and closed at once: the byte is still the open line's.
    ASSERT_TRUE(second->Write({0xD5}));
    second.reset();
    // Waits for the close to be seen; reading the status straight after reset() could still find
    // the line open.
    ASSERT_TRUE(WaitFor([&] { return !board->Line().programOpen; }));
    const sim::LineStatus status = board->Line();
    EXPECT_TRUE(status.everOpened);
    EXPECT_LT(status.openedAt, status.closedAt);

    const auto [trace, events] = board->TakeTrace();
    ASSERT_EQ(Kinds(events), (std::vector<Kind>{Kind::ProgramOpened, Kind::ProgramClosed}));
    // Two exchanges of a byte and its reply, so trace[0] and trace[2] are the program's bytes. The
    // last byte is read before the close is recorded, although the two happened back to back.
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_LT(events[0].time, trace[0].time);
    EXPECT_GT(events[1].time, trace[2].time) << "the last byte came after the close";
    EXPECT_EQ(sim::BytesOf(trace, sim::TraceEntry::Direction::FromProgram), (Bytes{0xD5, 0xD5}));
}

TEST(LineStatus, ReopeningStartsANewSession) {
    auto board = sim::VirtualBoard::Create();
    ASSERT_TRUE(board);
    for (int i = 0; i < 3; ++i) {
        ProgramSide side(board->SlavePath());
        EXPECT_EQ(side.Send(0xD5), Bytes{0xFA});
        side.Close();
        // Without this wait the next open could come before the board has seen the close, and the
        // two sessions could run together as one.
        ASSERT_TRUE(WaitFor([&] { return !board->Line().programOpen; }));
    }
    EXPECT_EQ(Kinds(board->TakeTrace().lineEvents),
              (std::vector<Kind>{Kind::ProgramOpened, Kind::ProgramClosed, Kind::ProgramOpened, Kind::ProgramClosed,
                                 Kind::ProgramOpened, Kind::ProgramClosed}));
}

// The program's own board link, by COMn, across a pulled and replugged cable.
TEST(LineStatus, PlugInServesTheSameComPortAgain) {
    // Declared before the board, so it is destroyed after it and the runtime directory outlives
    // the registered port.
    testsupport::TempRuntimeDir runtime;
    auto board = sim::VirtualBoard::Create();
    ASSERT_TRUE(board);
    std::string error;
    ASSERT_EQ(board->Register(4, &error), "COM4") << error;

    BoardPort port("COM4", 38400);
    ASSERT_TRUE(port.IsOpen());
    ASSERT_TRUE(UpdateLcd(port.Handle(), "kept", ""));
    const std::string before = board->SlavePath();
    // Plugging in a line that is already plugged in succeeds and changes nothing; the path stays
    // the same.
    EXPECT_TRUE(board->PlugIn(&error)) << "plugging in a plugged line";
    EXPECT_EQ(board->SlavePath(), before);

    board->HangUp();
    EXPECT_FALSE(board->Line().pluggedIn);
    EXPECT_EQ(SendByte(port.Handle(), CMD_LCD_START), BOARD_IO_ERROR);

    // The program still holds the dead port when the cable goes back in.
    ASSERT_TRUE(board->PlugIn(&error)) << error;
    // Plugging in gives the board a new pty and a new session: everOpened is false again and the
    // COM4 link points to the new path. The handle opened earlier stays tied to the old pty and
    // goes on failing, so the program has to close it and open the port again by name.
    EXPECT_TRUE(board->Line().pluggedIn);
    EXPECT_FALSE(board->Line().everOpened);
    EXPECT_NE(board->SlavePath(), before);
    EXPECT_EQ(std::filesystem::read_symlink(ResolvePortName("COM4")), board->SlavePath());
    EXPECT_EQ(SendByte(port.Handle(), CMD_LCD_START), BOARD_IO_ERROR);
    port.Close();

    ASSERT_TRUE(port.Open("COM4", 38400));
    EXPECT_EQ(WritePort(port.Handle(), 0x70), BOARD_OK);
    ASSERT_TRUE(WaitFor([&] { return board->Line().programOpen; }));
    port.Close();
    // Written before the cable was pulled; the display state belongs to the board and survives the
    // change of pty.
    EXPECT_EQ(board->State().line1.substr(0, 4), "kept") << "the board forgot its display";
    EXPECT_EQ(board->State().outputs, 0x70);

    const auto kinds = Kinds(board->TakeTrace().lineEvents);
    const std::vector<Kind> expected{Kind::ProgramOpened, Kind::Unplugged, Kind::PluggedIn, Kind::ProgramOpened};
    ASSERT_GE(kinds.size(), expected.size());
    // Only the first four events are compared, because the last port.Close() is not waited for and
    // its event may or may not be in the trace. The first session ends with Unplugged, with no
    // ProgramClosed before it.
    EXPECT_EQ(std::vector<Kind>(kinds.begin(), kinds.begin() + 4), expected);
}

}  // namespace
