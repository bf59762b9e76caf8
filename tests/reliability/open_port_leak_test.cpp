// Every way OpenBoardPort can fail leaves the process's descriptors as they
// were, keeps the cause in the last error, and leaves the device free to open.
// Absent devices and plain files are covered with the other port tests.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "syscall_faults.h"
#include "tests/support/pty_pair.h"

namespace {

// Closes whatever a case set up to hold the port, after the attempt.
using Holder = std::function<std::function<void()>(const std::string& path)>;

// One way to fail. Hold runs before the tested open and returns the step that undoes it, and fault
// is switched on just around that open. In each case one of the two is idle: a fault of None needs
// a real holder, and Nothing needs a fault.
struct Case {
    std::string name;
    SyscallFault fault;
    Holder hold;
    int error;
};

std::function<void()> Nothing(const std::string&) {
    return [] {};
}

std::vector<Case> Cases() {
    return {
        {"LockedByAnotherProgram", SyscallFault::None,
         [](const std::string& path) -> std::function<void()> {
             // The lock belongs to this open file description, so the descriptor has to stay open
             // until release closes it.
             const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
             EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
             return [fd] { close(fd); };
         },
         EBUSY},
        {"AlreadyOpenHere", SyscallFault::None,
         [](const std::string& path) -> std::function<void()> {
             // The holder is this same process, so the second open must be refused even between
             // two handles of one program.
             const HANDLE first = OpenBoardPort(path.c_str(), 38400);
             EXPECT_NE(first, INVALID_HANDLE_VALUE);
             return [first] { CloseBoardPort(first); };
         },
         EBUSY},
        {"ExclusiveModeRefused", SyscallFault::ExclusiveRefused, Nothing, EPERM},
        {"SettingsDoNotTake", SyscallFault::SettingsIgnored, Nothing, EINVAL},
        {"SettingsCallFails", SyscallFault::SettingsFail, Nothing, EIO},
        {"SpeedRefused", SyscallFault::SpeedRefused, Nothing, EINVAL},
        {"StickParityStays", SyscallFault::StickParityKept, Nothing, EINVAL},
    };
}

class OpenPortFailure : public ::testing::TestWithParam<Case> {
protected:
    // The fault is process-wide. Clearing it here too keeps an early exit from the body from
    // reaching the next case.
    void TearDown() override { InjectSyscallFault(SyscallFault::None); }
};

TEST_P(OpenPortFailure, LeavesDescriptorsAsTheyWere) {
    const Case& c = GetParam();
    PtyPair pty;
    const std::function<void()> release = c.hold(pty.slavePath);
    // Taken after the hold, because the holder's descriptors stay open through the attempt and
    // would otherwise count as a leak.
    const std::vector<std::string> before = OpenDescriptors();

    InjectSyscallFault(c.fault);
    // A leftover errno must not pass for the cause the case expects.
    errno = 0;
    const HANDLE port = OpenBoardPort(pty.slavePath.c_str(), 38400);
    // Read before any other call can overwrite it.
    const int error = PortLastError();
    InjectSyscallFault(SyscallFault::None);

    EXPECT_EQ(port, INVALID_HANDLE_VALUE);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(OpenDescriptors(), before);

    release();
    // The fault is off and the holder gone, so a refusal now comes from something the failed open
    // left behind.
    const HANDLE again = OpenBoardPort(pty.slavePath.c_str(), 38400);
    EXPECT_NE(again, INVALID_HANDLE_VALUE) << "the failed open left the device locked";
    if (again != INVALID_HANDLE_VALUE) CloseBoardPort(again);
}

INSTANTIATE_TEST_SUITE_P(Steps, OpenPortFailure, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& caseInfo) { return caseInfo.param.name; });

}  // namespace
