// Network ports on Winsock, run under Wine against the virtual board served
// over loopback by its own RFC 2217 server and by ser2net (wine_board_peer).
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <numeric>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "board/board_port.h"
#include "board/port/net_port_file.h"
#include "board/port/port_io.h"
#include "board_peer.h"
#include "tests/support/hex_text.h"
#include "res/string_table.h"
#include "tests/support/lcd_wire.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
using board_peer::Ask;

// A fresh board, served as the case's parameter says ("listen", "ser2net").
class Win32NetPort : public ::testing::TestWithParam<const char*> {
protected:
    // The board is renewed before its server is asked for, and the server's reply is the URL to
    // open. A failed assertion here keeps the test body from running.
    void SetUp() override {
        Ask("board");
        url_ = Ask(GetParam());
        ASSERT_FALSE(url_.empty());
    }
    // ASSERT_TRUE leaves only this helper, so tests wrap the call in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    void Open(std::uint32_t baud = 38400) {
        ASSERT_TRUE(port_.Open(url_, baud)) << url_ << ": error " << port_.Error();
    }

    std::string url_;
    BoardPort port_;
};

TEST_P(Win32NetPort, GreetingGoesOutAsAcknowledgedBytes) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::string line1(res::kGreetingLine1), line2(res::kGreetingLine2);
    EXPECT_EQ(UpdateLcd(port_.Handle(), line1, line2), 1);
    // Checks both ends of the path: the raw bytes that arrived, then the text the board made of
    // them.
    EXPECT_EQ(Ask("received"), hex_text::ToHex(LcdWire(line1, line2)));
    const Bytes l1(line1.begin(), line1.end()), l2(line2.begin(), line2.end());
    EXPECT_EQ(Ask("lcd"), hex_text::ToHex(l1) + " " + hex_text::ToHex(l2));
}

// All 256 values matter because some mean something to a layer between: 0xFF is the Telnet escape
// under RFC 2217, and 0x11 and 0x13 are XON and XOFF. Outward each value follows a command byte,
// 512 bytes in all; back they come as one block, which a single PortRead has to collect whole.
TEST_P(Win32NetPort, EveryByteValuePassesBothWays) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Bytes expected;
    for (int v = 0; v < 256; ++v) {
        ASSERT_EQ(LcdWriteChar(port_.Handle(), static_cast<std::uint8_t>(v)), BOARD_OK) << v;
        expected.insert(expected.end(), {CMD_LCD_CHAR, static_cast<std::uint8_t>(v)});
    }
    EXPECT_EQ(Ask("received"), hex_text::ToHex(expected));
    Bytes all(256);
    std::iota(all.begin(), all.end(), 0);
    Ask("send " + hex_text::ToHex(all));
    Bytes got(256);
    std::size_t n = 0;
    ASSERT_TRUE(PortRead(port_.Handle(), got.data(), got.size(), &n));
    ASSERT_EQ(n, got.size());
    EXPECT_EQ(got, all);
}

TEST_P(Win32NetPort, TheBoardSeesTheSpeedAsked) {
    ASSERT_NO_FATAL_FAILURE(Open(57600));
    // One exchange succeeds before the settings are asked for, so they are those of a line that
    // works.
    EXPECT_EQ(WritePort(port_.Handle(), 0xF0), BOARD_OK);
    const std::string settings = Ask("settings");
    EXPECT_NE(settings.find("baud=57600 bits=8"), std::string::npos) << settings;
    // With software flow control on, 0x11 and 0x13 would be swallowed as control characters.
    EXPECT_NE(settings.find("ixon=0 ixoff=0"), std::string::npos) << settings;
}

TEST_P(Win32NetPort, AHangUpMidUpdateIsAGoneLine) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // The fault is set after the port is open, so it strikes the update and not the opening.
    Ask("fault hangup@20");
    const auto start = Clock::now();
    EXPECT_EQ(WriteLcd(port_.Handle(), [](int) { return std::string(16, 'X'); }), BOARD_IO_ERROR);
    // The hang-up itself has to end the update, not a long timeout.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    // Clears the thread's last error, so the cause must come from what was kept for the port.
    SetLastError(ERROR_SUCCESS);  // as a later call would
    const int error = PortExchangeError(port_.Handle());
    EXPECT_TRUE(PortLineGone(error)) << error;
}

// The parameter becomes the end of the test's name, where only letters, digits and underscores are
// allowed.
INSTANTIATE_TEST_SUITE_P(Servers, Win32NetPort, ::testing::Values("listen", "ser2net"),
                         [](const auto& p) { return std::string(p.param); });

TEST(Win32NetOpen, NothingListeningIsRefusedAtOnce) {
    const auto start = Clock::now();
    EXPECT_EQ(OpenBoardPort("rfc2217://127.0.0.1:1", 38400), INVALID_HANDLE_VALUE);
    // Read straight after the failed open, before another port call could replace the error.
    EXPECT_EQ(PortLastError(), WSAECONNREFUSED);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
}

// Writers at once each keep the others' lines (LockFileEx beside the file),
// and a reader meanwhile sees the old file or the new, never half of one
// (a new file renamed over it with MoveFileExW).
TEST(Win32PortNamesFile, ChangesAtOnceKeepEveryLineAndReadersSeeWholeFiles) {
    namespace fs = std::filesystem;
    // The process id keeps runs at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("pelidrome-names-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(dir);
    const std::string file = (dir / "ports.txt").string();
    constexpr int kWriters = 12;
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, torn{0}, refused{0};
    std::thread reader([&] {
        while (!done) {
            std::string problem;
            const auto text = ReadPortNamesText(file, &problem);
            if (!problem.empty()) ++refused;
            // Before the first change there may be no text yet, which is neither a read nor a torn
            // one.
            if (!text || text->empty()) continue;
            ++reads;
            // Every line written ends in a newline, so any other last character means a file cut
            // off within a line.
            if (text->back() != '\n') ++torn;
        }
    });
    std::vector<std::thread> writers;
    std::atomic<int> failed{0};
    for (int i = 0; i < kWriters; ++i) {
        writers.emplace_back([&, i] {
            for (int round = 0; round < 5; ++round) {
                std::string error;
                // Each line is unique: writer 0 adds COM10 to COM14 and writer 11 COM65 to COM69,
                // 60 in all.
                const std::string line = "COM" + std::to_string(10 + i * 5 + round) + " rfc2217://h:1\n";
                const bool ok = ChangePortNamesFile(
                    file, [&](const std::string& text, std::string*) { return std::optional<std::string>(text + line); },
                    &error);
                if (!ok) ++failed;
            }
        });
    }
    // The writers are joined before done is set, so the reader runs through all the changes. Its
    // own join comes before the counts are checked, which makes them final.
    for (auto& w : writers) w.join();
    done = true;
    reader.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(torn, 0) << "of " << reads;
    EXPECT_EQ(refused, 0) << "of " << reads;
    std::string problem;
    const auto text = ReadPortNamesText(file, &problem);
    ASSERT_TRUE(text) << problem;
    // Looks for each of the 60 lines with its newline, so a lost or damaged one is named by its
    // number.
    for (int n = 10; n < 10 + kWriters * 5; ++n)
        EXPECT_NE(text->find("COM" + std::to_string(n) + " rfc2217://h:1\n"), std::string::npos) << n;
    // With an error code given, a failed removal does not throw and so does not fail the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
