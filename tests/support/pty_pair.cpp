/*
 * Gives a test both ends of a bare pseudo-terminal, the open master and the slave's path, and
 * lists the process's descriptors so that a leak shows as a difference.
 */
#include "tests/support/pty_pair.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

PtyPair::PtyPair() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pty");
    slavePath = ptsname(master);
}

PtyPair::~PtyPair() { CloseMaster(); }

void PtyPair::CloseMaster() {
    if (master >= 0) close(master);
    // Makes a second call, such as the destructor's after a test has hung up, do nothing.
    master = -1;
}

std::vector<std::string> OpenDescriptors() {
    std::vector<std::string> fds;
    if (DIR* dir = opendir("/proc/self/fd")) {
        const int own = dirfd(dir);
        while (const dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            // The listing's own descriptor is closed before the return, so it is left out.
            if (name != "." && name != ".." && name != std::to_string(own)) fds.push_back(name);
        }
        closedir(dir);
    }
    // Sorted as text, so "10" comes before "2"; enough for comparing two lists.
    std::sort(fds.begin(), fds.end());
    return fds;
}
