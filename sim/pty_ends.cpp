/*
 * Opens a pseudo-terminal pair, holds a descriptor for each end until Close, and clears an
 * exclusive lock through the held slave, so no new open is needed that the lock could refuse.
 */
#include "sim/pty_ends.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace sim {
namespace {

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

bool PtyEnds::Open() {
    auto fail = [&] {
        // Close may overwrite errno, so the cause of the failure is saved first and put back for
        // the caller.
        const int e = errno;
        Close();
        errno = e;
        return false;
    };
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return fail();
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) return fail();
    keptSlave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keptSlave < 0) return fail();
    const int flags = fcntl(master, F_GETFL);
    if (flags < 0 || fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0) return fail();
    slavePath = name;
    return true;
}

void PtyEnds::Close() {
    CloseFd(master);
    CloseFd(keptSlave);
}

bool UndoLeftExclusivity(const PtyEnds& pty) {
    int exclusive = 0;
    if (pty.keptSlave < 0 || ioctl(pty.keptSlave, TIOCGEXCL, &exclusive) != 0 || exclusive == 0) return false;
    return ioctl(pty.keptSlave, TIOCNXCL) == 0;
}

}  // namespace sim
