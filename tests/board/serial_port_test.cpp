/*
 * Runs the board's serial port code over a pseudo-terminal pair, so line settings, exclusive
 * access, timeouts and error causes can be checked without hardware. The fixture gives each test a
 * fresh pair and an unopened port; a test that uses that port calls Open first, then acts on one
 * end and looks at the outcome from the other. Helpers fill the line until it takes no more, count
 * what comes out at the far end, and try an open from a child process under another user.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "board/board_link.h"
#include "board/board_port.h"
#include "board/port/port_io.h"
#include "board/wire/line_speed.h"
#include "tests/support/as_nobody.h"
#include "tests/support/pty_pair.h"
#include "tests/support/time_helpers.h"

namespace {

using Clock = std::chrono::steady_clock;

// Opens path as user nobody in a child; returns the child's errno, 0 on success.
int OpenAsNobody(const std::string& path) {
    const pid_t child = fork();
    // The change of user stays in the child, so the test process keeps its own rights. The child
    // leaves with _exit, which skips the exit handlers and buffered output it inherited from the
    // test. Status 250 reports a failed change of user, which matches neither result the callers
    // expect, 0 or EBUSY.
    if (child == 0) {
        if (!BecomeNobody()) _exit(250);
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        _exit(fd >= 0 ? 0 : errno);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

class SerialPortTest : public ::testing::Test {
protected:
    void Open(std::uint32_t baud = 38400) {
        ASSERT_TRUE(port_.Open(pty_.slavePath, baud)) << "errno " << port_.Error();
    }
    termios SlaveSettings() {
        termios tio{};
        EXPECT_EQ(tcgetattr(pty_.master, &tio), 0);  // reading the master shows the slave's
        return tio;
    }

    // Declared before port_, so at the end of a test the port is destroyed first, while the pty
    // still exists.
    PtyPair pty_;
    BoardPort port_;
};

TEST_F(SerialPortTest, LineIsRaw8E1WithoutSoftwareFlowControl) {
    Open();
    const termios tio = SlaveSettings();
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(tio.c_cflag & CSTOPB);
    // A Linux pty clears PARENB whatever is requested, so even parity shows here only through
    // PARODD being clear and INPCK being set.
    EXPECT_FALSE(tio.c_cflag & PARODD);
    EXPECT_TRUE(tio.c_cflag & CLOCAL);
    EXPECT_TRUE(tio.c_cflag & CREAD);
    EXPECT_TRUE(tio.c_iflag & INPCK);
    // Any one of these bits fails the check. IXON alone would take 0x11 and 0x13 out of the data,
    // and ICRNL would turn 0x0D into 0x0A.
    EXPECT_FALSE(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP));
    EXPECT_FALSE(tio.c_oflag & OPOST);
    EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
}

TEST_F(SerialPortTest, EveryOfferedSpeedIsSet) {
    for (const std::uint32_t baud : {4800u, 9600u, 14400u, 19200u, 38400u, 57600u}) {
        PtyPair pty;
        const BoardPort port(pty.slavePath, baud);
        ASSERT_TRUE(port.IsOpen()) << baud;
        EXPECT_EQ(GetLineSpeed(pty.master), baud);
    }
}

TEST_F(SerialPortTest, SecondOpenIsRefusedWhilePortIsOpen) {
    Open();
    const BoardPort second(pty_.slavePath, 38400);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.Error(), EBUSY);
}

TEST_F(SerialPortTest, OtherUsersAreLockedOutUntilClose) {
    // Linux lets a process with CAP_SYS_ADMIN past a terminal's exclusive flag, so the probe has
    // to come from an unprivileged user, and only root can switch to one.
    if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(chmod(pty_.slavePath.c_str(), 0666), 0);
    ASSERT_EQ(OpenAsNobody(pty_.slavePath), 0) << "control: the slave opens for nobody";
    Open();
    EXPECT_EQ(OpenAsNobody(pty_.slavePath), EBUSY);
    // The master stays open, so the terminal outlives this close and a flag left set would still
    // refuse nobody.
    port_.Close();
    EXPECT_EQ(OpenAsNobody(pty_.slavePath), 0) << "the exclusive flag outlived the close";
}

// Writes to port without the far end reading, until the line holds bytes back.
std::size_t FillUntilHeldBack(HANDLE port) {
    std::vector<std::uint8_t> block(4096, 0x55);
    std::size_t total = 0;
    for (;;) {
        // The loop ends at the first write that takes nothing. That needs a non-blocking
        // descriptor: with nobody reading, a blocking write would never return.
        const ssize_t n = write(port.fd, block.data(), block.size());
        if (n <= 0) return total;
        total += static_cast<std::size_t>(n);
    }
}

std::size_t DrainCount(int fd) {
    std::size_t total = 0;
    std::uint8_t buf[4096];
    for (pollfd p{fd, POLLIN, 0}; poll(&p, 1, 200) > 0 && (p.revents & POLLIN);) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
    }
    return total;
}

// A refused open touches nothing that belongs to the line rather than to its
// descriptor: not the exclusive flag, not the holder's pending output.
TEST_F(SerialPortTest, RefusedOpenLeavesTheHolderExclusiveAndItsOutput) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(chmod(pty_.slavePath.c_str(), 0666), 0);
    Open();
    const std::size_t pending = FillUntilHeldBack(port_.Handle());
    ASSERT_GT(pending, 0u);
    EXPECT_EQ(OpenAsNobody(pty_.slavePath), EBUSY);

    EXPECT_EQ(OpenBoardPort(pty_.slavePath.c_str(), 38400), INVALID_HANDLE_VALUE);
    EXPECT_EQ(PortLastError(), EBUSY);
    EXPECT_EQ(OpenAsNobody(pty_.slavePath), EBUSY) << "the refused open cleared the holder's exclusive flag";
    EXPECT_EQ(DrainCount(pty_.master), pending) << "the refused open dropped the holder's output";
}

// Output the line holds back at close is dropped, not left for the driver to
// wait on (a UART's close waits up to its closing time for CTS).
TEST_F(SerialPortTest, CloseDropsOutputTheLineHoldsBack) {
    Open();
    const std::size_t pending = FillUntilHeldBack(port_.Handle());
    // With 4096 bytes or fewer pending, the limit below would hold even if the close dropped
    // nothing.
    ASSERT_GT(pending, 4096u);
    port_.Close();
    // What the far end's line discipline took in before the close may remain.
    EXPECT_LE(DrainCount(pty_.master), 4096u) << "of " << pending << " held back";
}

TEST_F(SerialPortTest, FailedOpensKeepTheCauseAndLeakNothing) {
    char file[] = "/tmp/pelidrome-plain-XXXXXX";
    const int fd = mkstemp(file);
    ASSERT_GE(fd, 0);
    close(fd);
    // The plain file can be opened but is no terminal, so it is the case where a descriptor could
    // be left open.
    const std::pair<std::string, int> cases[] = {
        {"/dev/pelidrome-no-such-device", ENOENT},
        {file, ENOTTY},
        {"COM77", ENOENT},
    };
    for (const auto& [name, error] : cases) {
        const std::vector<std::string> before = OpenDescriptors();
        errno = 0;
        EXPECT_EQ(OpenBoardPort(name.c_str(), 38400), INVALID_HANDLE_VALUE) << name;
        EXPECT_EQ(PortLastError(), error) << name;
        EXPECT_EQ(OpenDescriptors(), before) << name;
    }
    unlink(file);
}

TEST_F(SerialPortTest, ReadTimesOutWithWhatArrived) {
    Open();
    const std::uint8_t two[] = {0x11, 0x13};
    ASSERT_EQ(write(pty_.master, two, 2), 2);
    std::uint8_t buffer[3] = {};
    std::size_t received = 0;
    const auto start = Clock::now();
    // A timeout is no failure: the call returns true with a short count, so callers must compare
    // received with what they asked for.
    EXPECT_TRUE(PortRead(port_.Handle(), buffer, 3, &received));
    const double elapsed = SecondsSince(start);
    EXPECT_EQ(received, 2u);
    EXPECT_EQ(buffer[0], 0x11);
    EXPECT_EQ(buffer[1], 0x13);
    EXPECT_GE(elapsed, 1.9);
    EXPECT_LT(elapsed, 3.5);
}

TEST_F(SerialPortTest, ReadReturnsAsSoonAsAllBytesAreIn) {
    Open();
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::uint8_t b[] = {1, 2};
        (void)!write(pty_.master, b, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        (void)!write(pty_.master, b + 1, 1);
    });
    std::uint8_t buffer[2] = {};
    std::size_t received = 0;
    const auto start = Clock::now();
    EXPECT_TRUE(PortRead(port_.Handle(), buffer, 2, &received));
    late.join();
    EXPECT_EQ(received, 2u);
    // The bytes arrive at about 100 and 200 ms; finishing under 1.5 seconds shows the read did not
    // sit out its timeout, which the test above puts at 1.9 or more.
    EXPECT_LT(SecondsSince(start), 1.5);
}

TEST_F(SerialPortTest, AllByteValuesPassBothWays) {
    Open();
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);

    std::size_t written = 0;
    ASSERT_TRUE(PortWrite(port_.Handle(), all.data(), all.size(), &written));
    ASSERT_EQ(written, all.size());
    std::vector<std::uint8_t> atMaster;
    while (atMaster.size() < all.size()) {
        std::uint8_t chunk[256];
        const ssize_t n = read(pty_.master, chunk, sizeof chunk);
        ASSERT_GT(n, 0);
        atMaster.insert(atMaster.end(), chunk, chunk + n);
    }
    EXPECT_EQ(atMaster, all);

    ASSERT_EQ(write(pty_.master, all.data(), all.size()), 256);
    std::vector<std::uint8_t> atPort(256);
    std::size_t received = 0;
    ASSERT_TRUE(PortRead(port_.Handle(), atPort.data(), atPort.size(), &received));
    EXPECT_EQ(received, 256u);
    EXPECT_EQ(atPort, all);
}

TEST_F(SerialPortTest, HangUpIsAnIoErrorNotSilence) {
    Open();
    pty_.CloseMaster();
    std::uint8_t byte = 0;
    std::size_t received = 0;
    const auto start = Clock::now();
    EXPECT_FALSE(PortRead(port_.Handle(), &byte, 1, &received));
    EXPECT_EQ(PortLastError(), EIO);
    EXPECT_LT(SecondsSince(start), 1.0);
    EXPECT_EQ(SendByte(port_.Handle(), CMD_LCD_START), BOARD_IO_ERROR);
}

TEST_F(SerialPortTest, DiscardDropsWaitingInput) {
    Open();
    const std::uint8_t stale[] = {0xFA, 0xF1};
    ASSERT_EQ(write(pty_.master, stale, 2), 2);
    // Bytes still on their way during the discard would survive it, so they get time to reach the
    // port's input queue first.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PortDiscardInput(port_.Handle());
    ASSERT_EQ(write(pty_.master, stale + 1, 1), 1);
    std::uint8_t byte = 0;
    std::size_t received = 0;
    ASSERT_TRUE(PortRead(port_.Handle(), &byte, 1, &received));
    EXPECT_EQ(received, 1u);
    // 0xF1 was also among the stale bytes, so it is the leading 0xFA that would show up here had
    // the discard failed.
    EXPECT_EQ(byte, 0xF1);
}

}  // namespace
