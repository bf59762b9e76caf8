#include "sim/port_registration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "board/wire/com_name.h"
#include "board/wire/file_links.h"
#include "board/wire/port_directory.h"
#include "res/translation.h"

namespace sim {
namespace {

// A board with no port asked for lands on one of the nine names the
// program's list always offers; the list shows registrations beyond them too.
constexpr int kHighestAutomatic = 9;

bool SameFile(int fd, const std::string& path) {
    struct stat a {
    }, b{};
    return fstat(fd, &a) == 0 && lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What stands at path instead of a lock file; "" for a regular file or none.
std::string NotALockFile(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    if (S_ISLNK(st.st_mode)) return Tr("a symbolic link");
    if (S_ISDIR(st.st_mode)) return Tr("a directory");
    if (S_ISFIFO(st.st_mode)) return Tr("a FIFO");
    return Tr("not a regular file");
}

// Takes COMn's lock. The fd, or -1 with errno (EEXIST when a live board
// holds it, or something that is not a lock file stands in its place).
int LockEntry(const std::string& lockPath) {
    for (;;) {
        // O_NONBLOCK: a FIFO put there must not hold the open.
        const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (!NotALockFile(lockPath).empty()) errno = EEXIST;
            return -1;
        }
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);  // never ours to truncate or remove
            errno = EEXIST;
            return -1;
        }
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            const int e = errno;
            close(fd);
            errno = (e == EAGAIN || e == EACCES) ? EEXIST : e;
            return -1;
        }
        // The last owner unlinks the file while it still holds the lock: a
        // lock won on that unlinked file proves nothing, so start again.
        if (SameFile(fd, lockPath)) return fd;
        close(fd);
    }
}

bool WriteAll(int fd, const std::string& text) {
    if (ftruncate(fd, 0) != 0) return false;
    return pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

// Points the locked entry at target: 0, or the errno. The lock file names the
// target before the link moves to it, so that a reader meanwhile sees the two
// disagree (stale, not followed) and never takes the old link for ours.
int PointEntry(int lockFd, const std::string& entry, const std::string& target) {
    const std::string temp = entry + ".new." + std::to_string(getpid());
    unlink(temp.c_str());
    if (!WriteAll(lockFd, target)) return errno;
    if (symlink(target.c_str(), temp.c_str()) != 0) return errno;
    if (rename(temp.c_str(), entry.c_str()) != 0) {
        const int e = errno;
        unlink(temp.c_str());
        return e;
    }
    return 0;
}

// Claims entry for target. The lock fd, or -1 with errno (EEXIST when taken).
int ClaimEntry(const std::string& entry, const std::string& target) {
    const Registration before = EntryRegistrationState(entry);
    if (before != Registration::None && before != Registration::Stale) {
        errno = EEXIST;
        return -1;
    }
    const std::string lockPath = RegistrationLockPath(entry);
    const int fd = LockEntry(lockPath);
    if (fd < 0) return -1;
    const int e = PointEntry(fd, entry, target);
    if (e != 0) {
        unlink(lockPath.c_str());
        close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

}  // namespace

std::optional<PortRegistration> PortRegistration::Claim(int n, const std::string& target, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<PortRegistration> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (n < 0) return fail(TrFormat("invalid port number {0}", {std::to_string(n)}));
    const std::string dir = UserPortDirectory();
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(TrFormat("cannot create port directory {0}: {1}", {dir, std::strerror(errno)}));
    if (!PortDirectoryTrusted(dir))
        return fail(TrFormat("port directory {0} is not a directory of yours closed to others (mode 0700)", {dir}));
    const int first = n == 0 ? 1 : n;
    const int last = n == 0 ? kHighestAutomatic : n;
    for (int i = first; i <= last; ++i) {
        const std::string com = "COM" + std::to_string(i);
        const std::string entry = dir + "/" + com;
        const int fd = ClaimEntry(entry, target);
        if (fd >= 0) return PortRegistration(com, entry, target, fd);
        if (errno != EEXIST) return fail(TrFormat("cannot create {0}: {1}", {entry, std::strerror(errno)}));
        if (n != 0) {
            const std::string lockPath = RegistrationLockPath(entry);
            const std::string what = NotALockFile(lockPath);
            if (!what.empty())
                return fail(TrFormat("{0} cannot be registered: {1} is {2}, not a lock file (remove it)",
                                     {com, lockPath, what}));
            const std::string to = ReadLink(entry);
            return fail(to.empty() ? TrFormat("{0} is taken", {com}) : TrFormat("{0} is taken ({1} -> {2})", {com, entry, to}));
        }
    }
    return fail(TrFormat("COM1 to COM{0} are all taken in {1}: stop one, or ask for COM10 or higher, which the program "
                         "lists after its nine",
                         {std::to_string(kHighestAutomatic), dir}));
}

PortRegistration::PortRegistration(std::string name, std::string entry, std::string target, int lockFd)
    : name_(std::move(name)), entry_(std::move(entry)), target_(std::move(target)), lockFd_(lockFd) {}

PortRegistration::PortRegistration(PortRegistration&& other) noexcept
    : name_(std::move(other.name_)),
      entry_(std::move(other.entry_)),
      target_(std::move(other.target_)),
      lockFd_(std::exchange(other.lockFd_, -1)) {}

PortRegistration& PortRegistration::operator=(PortRegistration&& other) noexcept {
    if (this != &other) {
        Release();
        name_ = std::move(other.name_);
        entry_ = std::move(other.entry_);
        target_ = std::move(other.target_);
        lockFd_ = std::exchange(other.lockFd_, -1);
    }
    return *this;
}

PortRegistration::~PortRegistration() { Release(); }

bool PortRegistration::PointAt(const std::string& target, std::string* error) {
    // Pointed elsewhere meanwhile (by the user, say): no longer ours to move.
    if (lockFd_ >= 0 && ReadLink(entry_) != target_) Release();
    if (lockFd_ < 0) {
        if (error) *error = TrFormat("{0} is no longer this board's: {1} points elsewhere", {name_, entry_});
        return false;
    }
    const int e = PointEntry(lockFd_, entry_, target);
    if (e != 0) {
        if (error) *error = TrFormat("cannot point {0} at {1}: {2}", {name_, target, std::strerror(e)});
        return false;
    }
    target_ = target;
    return true;
}

void PortRegistration::Release() {
    if (lockFd_ < 0) return;
    if (ReadLink(entry_) == target_) unlink(entry_.c_str());
    // Unlinked while still locked: see LockEntry.
    const std::string lockPath = RegistrationLockPath(entry_);
    if (SameFile(lockFd_, lockPath)) unlink(lockPath.c_str());
    close(lockFd_);
    lockFd_ = -1;
}

}  // namespace sim
