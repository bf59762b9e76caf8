#include "board/wire/port_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "board/wire/com_name.h"
#include "board/wire/file_links.h"

std::string UserPortDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/pelidrome";
    return "/tmp/pelidrome-" + std::to_string(getuid());
}

bool PortDirectoryTrusted(const std::string& dir) {
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 0077) == 0;
}

namespace {

// The lock is held and the lock file names the pty the link points at (a
// board writes it before it moves the link, so a half-done claim over a
// stale link does not pass).
bool HeldFor(int lockFd, const std::string& target) {
    struct flock probe {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    if (fcntl(lockFd, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_WRLCK) return false;
    char buf[4096];
    const ssize_t n = pread(lockFd, buf, sizeof buf, 0);
    return n > 0 && target == std::string_view(buf, static_cast<std::size_t>(n));
}

// Where the link leads, or for a dangling one where it would.
bool LeadsToPseudoTerminal(const std::string& link) {
    std::string target = RealPath(link);
    if (target.empty()) target = ReadLink(link);
    return target.rfind("/dev/pts/", 0) == 0;
}

// A terminal line the kernel's tty layer serves, other than the console and
// the controlling terminal (major 5) or a virtual console (major 4 below 64).
bool IsSerialDevice(dev_t rdev) {
    const unsigned major = major(rdev), minor = minor(rdev);
    if (major >= 136 && major <= 143) return true;  // pty slaves have no sysfs node
    if (major == 5 || (major == 4 && minor < 64)) return false;
    const std::string subsystem = "/sys/dev/char/" + std::to_string(major) + ":" + std::to_string(minor) + "/subsystem";
    const std::string cls = ReadLink(subsystem);
    return cls.size() >= 4 && cls.compare(cls.size() - 4, 4, "/tty") == 0;
}

// The user's own entry: a link to a serial device (or to one that is not
// there now), else something that must not be opened as a port.
Registration OwnEntryState(const std::string& entry, const struct stat& entrySt) {
    struct stat st {};
    if (!S_ISLNK(entrySt.st_mode)) st = entrySt;
    else if (stat(entry.c_str(), &st) != 0) return Registration::Mapping;
    return S_ISCHR(st.st_mode) && IsSerialDevice(st.st_rdev) ? Registration::Mapping : Registration::Ignored;
}

}  // namespace

std::string RegistrationLockPath(const std::string& entry) { return entry + ".lock"; }

Registration EntryRegistrationState(const std::string& entry) {
    struct stat st {};
    if (lstat(entry.c_str(), &st) != 0) return Registration::None;
    const int lockFd = open(RegistrationLockPath(entry).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (lockFd >= 0) {
        const std::string target = ReadLink(entry);
        struct stat lockSt {};
        const bool live = fstat(lockFd, &lockSt) == 0 && S_ISREG(lockSt.st_mode) && S_ISLNK(st.st_mode) &&
                          HeldFor(lockFd, target);
        close(lockFd);
        if (!live) return Registration::Stale;
        return target == kUnpluggedTarget ? Registration::Unplugged : Registration::Live;
    }
    // pty numbers are reused: without a live board behind it, a link to one
    // may reach someone's shell. A link to an adapter that is unplugged is
    // still the user's choice, and fails to open as such.
    if (S_ISLNK(st.st_mode) && LeadsToPseudoTerminal(entry)) return Registration::Stale;
    return OwnEntryState(entry, st);
}

Registration PortRegistrationState(std::string_view name) {
    const std::string dir = UserPortDirectory();
    if (ComPortNumber(name) == 0 || !PortDirectoryTrusted(dir)) return Registration::None;
    return EntryRegistrationState(dir + "/" + std::string(name));
}
