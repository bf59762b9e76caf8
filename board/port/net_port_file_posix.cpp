/*
 * Reads the port names file and replaces it whole, using POSIX calls. A change takes an exclusive
 * flock on a lock file beside it, reads the present text through the same checked read that plain
 * readers use, passes it to the caller's function and renames a finished temporary file over the
 * old one. Readers take no lock: the rename gives them either the old file or the new one.
 * Descriptors are held by a small owner class, so every return closes them, and closing the lock's
 * descriptor is what lets the next writer in.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "board/port/net_port_file.h"
#include "res/translation.h"

namespace {

// Another writer holds the lock for a moment; one that holds it longer is stuck.
constexpr auto kLockWait = std::chrono::seconds(5);

// Owns one descriptor; a negative one, from a failed open, is held but not closed. Copying is
// barred because two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// Why the opened file is not one to read, or "".
std::string Untrusted(const std::string& file, const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return TrFormat("{0} is not a regular file", {file});
    if (st.st_uid != geteuid()) return TrFormat("{0} belongs to another user", {file});
    // One write bit for group or others is enough to refuse: mode 0664 fails on the group's bit,
    // 0644 passes.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return TrFormat("{0} may be changed by other users (chmod go-w {0})", {file});
    if (static_cast<unsigned long long>(st.st_size) > kPortNamesFileLimit)
        return TrFormat("{0} is larger than {1} bytes", {file, std::to_string(kPortNamesFileLimit)});
    return {};
}

// write may take only part of the text, so the loop goes on from done. A return of 0 counts as
// failure, or the loop might never end.
bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<std::string> ReadPortNamesText(const std::string& file, std::string* problem) {
    problem->clear();
    // Without blocking: a FIFO or a device there must not hold the open.
    const Descriptor fd(open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) {
        // An absent file, or a path that runs through something that is no directory, leaves
        // *problem empty: callers take that as "no names yet", not as an error.
        if (errno != ENOENT && errno != ENOTDIR) *problem = file + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    // Asked of the open descriptor, not of the path, so the checks hold for the very file that is
    // read below even if the name is replaced meanwhile.
    if (fstat(fd.Get(), &st) != 0) {
        *problem = file + ": " + std::strerror(errno);
        return std::nullopt;
    }
    *problem = Untrusted(file, st);
    if (!problem->empty()) return std::nullopt;
    // To the limit and a byte past it: the file may have grown since.
    std::string text;
    char buf[65536];
    // A file of exactly 1048576 bytes is still accepted: its last bytes leave the size at the
    // limit, and one more read finds the end. With one byte more the loop ends and the file is
    // refused.
    while (text.size() <= kPortNamesFileLimit) {
        const ssize_t n = read(fd.Get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *problem = file + ": " + std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0) return text;
        text.append(buf, static_cast<std::size_t>(n));
    }
    *problem = TrFormat("{0} is larger than {1} bytes", {file, std::to_string(kPortNamesFileLimit)});
    return std::nullopt;
}

bool ChangePortNamesFile(const std::string& file, const PortNamesChange& change, std::string* error) {
    const auto cannot = [&](const std::string& what, const std::string& why) {
        *error = TrFormat("cannot write {0}: {1}", {what, why});
        return false;
    };
    std::error_code ec;
    // The result is not looked at: if the directory is still missing, opening the lock file fails
    // next and reports it.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    const std::string lockPath = file + ".lock";
    // The lock is on a file of its own because the rename puts a new file under the name: a lock
    // on the names file itself would stay with the replaced one. O_CLOEXEC keeps a started program
    // from inheriting the lock.
    const Descriptor lock(open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat st {};
    if (lock.Get() < 0) return cannot(lockPath, std::strerror(errno));
    if (fstat(lock.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return cannot(lockPath, TrFormat("{0} is not a regular file", {lockPath}));
    const auto lockBy = std::chrono::steady_clock::now() + kLockWait;
    // Polled, since a blocking flock has no deadline.
    while (flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return cannot(lockPath, std::strerror(errno));
        if (std::chrono::steady_clock::now() >= lockBy)
            return cannot(file, Tr("another program keeps it locked"));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    std::string problem;
    const std::optional<std::string> text = ReadPortNamesText(file, &problem);
    // A file that is there but may not be read stops the change; going on with empty text would
    // wipe out its names.
    if (!problem.empty()) return cannot(file, problem);
    const std::optional<std::string> changed = change(text.value_or(std::string()), error);
    // change has filled *error itself, so it is passed on without the "cannot write" wording.
    if (!changed) return false;

    // A name no one else has: O_EXCL creates it or fails, and never follows
    // a link planted there.
    std::string temp = file + ".XXXXXX";
    // mkostemp writes the real name over the X's in temp, which the calls below rely on. The file
    // lies in the same directory, as rename cannot cross file systems, and is created with mode
    // 0600, which Untrusted accepts.
    const Descriptor out(mkostemp(temp.data(), O_CLOEXEC));
    if (out.Get() < 0) return cannot(file, std::strerror(errno));
    // Synced before the rename, so that the name does not come to stand for text that has not
    // reached the disk.
    if (!WriteAll(out.Get(), *changed) || fsync(out.Get()) != 0) {
        // Kept now, because unlink may change errno.
        const int why = errno;
        unlink(temp.c_str());
        return cannot(temp, std::strerror(why));
    }
    if (rename(temp.c_str(), file.c_str()) != 0) {
        const int why = errno;
        unlink(temp.c_str());
        return cannot(file, std::strerror(why));
    }
    return true;
}
