// What the open leaves on a line an earlier program set up differently, and
// how it judges the speed a driver can only approximate. The interposer sees
// what the code hands to the kernel where a pty cannot show it.
#include <gtest/gtest.h>
#include <linux/serial.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "board/board_link.h"
#include "board/board_port.h"
#include "board/port/port_io.h"
#include "board/wire/line_speed.h"
#include "syscall_faults.h"
#include "tests/support/pty_pair.h"

namespace {

constexpr tcflag_t kFrame = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

termios Settings(int fd) {
    termios tio{};
    EXPECT_EQ(tcgetattr(fd, &tio), 0);
    return tio;
}

// Seven bits, two stop bits, mark parity, XON/XOFF and canonical input: the
// pty keeps all but CS7 and PARENB, which it forces to CS8 without parity.
void LeaveDirty(int master, tcflag_t flow) {
    termios tio = Settings(master);
    tio.c_cflag = (tio.c_cflag & ~(CSIZE | CRTSCTS)) | CS7 | CSTOPB | PARENB | PARODD | CMSPAR | flow;
    tio.c_iflag |= IXON | IXOFF | IXANY | ICRNL | ISTRIP;
    tio.c_oflag |= OPOST | ONLCR;
    tio.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    ASSERT_EQ(tcsetattr(master, TCSANOW, &tio), 0);
    const termios left = Settings(master);
    ASSERT_EQ(left.c_cflag & (CMSPAR | PARODD | CSTOPB), static_cast<tcflag_t>(CMSPAR | PARODD | CSTOPB));
    ASSERT_EQ(left.c_cflag & CRTSCTS, flow);
}

TEST(SerialLine, OpenLeavesExactly8E1WhateverAnEarlierProgramLeft) {
    for (const tcflag_t flow : {static_cast<tcflag_t>(CRTSCTS), tcflag_t{0}}) {
        SCOPED_TRACE(flow ? "CRTSCTS on" : "CRTSCTS off");
        PtyPair pty;
        LeaveDirty(pty.master, flow);
        BoardPort port(pty.slavePath, 38400);
        ASSERT_TRUE(port.IsOpen()) << "errno " << port.Error();
        const HandedSettings handed = LastHandedSettings();
        port.Close();

        // Asked of the kernel: even parity, nothing stuck, flow control as it was.
        EXPECT_EQ(handed.cflag & kFrame, static_cast<unsigned>(CS8 | PARENB));
        EXPECT_EQ(handed.cflag & CRTSCTS, flow);
        EXPECT_TRUE(handed.iflag & INPCK);
        // Read back from the line, minus the PARENB the pty drops.
        const termios now = Settings(pty.master);
        EXPECT_EQ(now.c_cflag & (kFrame & ~PARENB), static_cast<tcflag_t>(CS8));
        EXPECT_EQ(now.c_cflag & CRTSCTS, flow);
        EXPECT_TRUE(now.c_cflag & CLOCAL);
        EXPECT_FALSE(now.c_iflag & (IXON | IXOFF | IXANY | ICRNL | ISTRIP));
        EXPECT_FALSE(now.c_oflag & OPOST);
        EXPECT_FALSE(now.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
    }
}

class ApproximatedSpeed : public ::testing::Test {
protected:
    void TearDown() override { InjectDriverSpeed(0); }
};

TEST_F(ApproximatedSpeed, IsAcceptedWithinTwoPercentOnly) {
    const struct {
        std::uint32_t asked, runs;
        bool accepted;
    } cases[] = {
        {14400, 14397, true}, {57600, 57553, true},   // what USB-serial drivers report
        {38400, 39168, true}, {38400, 39169, false},  // +2.0 % and just past it
        {9600, 9408, true},   {9600, 9407, false},    // -2.0 % and just past it
        {4800, 9600, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.asked) + " run at " + std::to_string(c.runs));
        PtyPair pty;
        InjectDriverSpeed(c.runs);
        errno = 0;
        const BoardPort port(pty.slavePath, c.asked);
        const int error = port.Error();
        InjectDriverSpeed(0);
        ASSERT_EQ(GetLineSpeed(pty.master), c.runs) << "the interposer did not approximate";
        if (c.accepted) {
            EXPECT_TRUE(port.IsOpen()) << "errno " << error;
        } else {
            EXPECT_FALSE(port.IsOpen());
            EXPECT_EQ(error, EINVAL);
        }
    }
}

// ---------------------------------------------------------------------------
// Low latency: asked for on open where the driver has it, put back on close.

class LowLatency : public ::testing::Test {
protected:
    void TearDown() override {
        EmulateSerialDriver(-1);
        InjectSyscallFault(SyscallFault::None);
    }
};

TEST_F(LowLatency, IsAskedForOnOpenAndPutBackOnClose) {
    const struct {
        const char* name;
        int driverFlags;  // -1: the pty itself, which has no serial flags
        SyscallFault fault;
        int setsOnOpen;   // TIOCSSERIAL requests the open made
        int flagsWhileOpen;
        int setsInAll;    // with the close's
        int flagsAfter;
    } cases[] = {
        {"default driver", 0, SyscallFault::None, 1, ASYNC_LOW_LATENCY, 2, 0},
        {"other flags kept", ASYNC_SKIP_TEST, SyscallFault::None, 1, ASYNC_SKIP_TEST | ASYNC_LOW_LATENCY, 2,
         ASYNC_SKIP_TEST},
        {"already low latency", ASYNC_LOW_LATENCY, SyscallFault::None, 0, ASYNC_LOW_LATENCY, 0, ASYNC_LOW_LATENCY},
        {"refused", 0, SyscallFault::SerialSetRefused, 0, 0, 0, 0},
        {"pty without the call", -1, SyscallFault::None, 0, -1, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair pty;
        EmulateSerialDriver(c.driverFlags);
        InjectSyscallFault(c.fault);
        errno = 0;
        BoardPort port(pty.slavePath, 38400);
        ASSERT_TRUE(port.IsOpen()) << "errno " << port.Error();
        EXPECT_EQ(SerialSetCalls(), c.setsOnOpen);
        EXPECT_EQ(EmulatedSerialFlags(), c.flagsWhileOpen);
        // The line works as it would have without the request.
        const std::uint8_t byte = 0xD5;
        std::size_t written = 0;
        EXPECT_TRUE(PortWrite(port.Handle(), &byte, 1, &written));
        std::uint8_t seen = 0;
        EXPECT_EQ(read(pty.master, &seen, 1), 1);
        EXPECT_EQ(seen, byte);
        port.Close();
        EXPECT_EQ(SerialSetCalls(), c.setsInAll);
        EXPECT_EQ(EmulatedSerialFlags(), c.flagsAfter);
    }
}

}  // namespace
