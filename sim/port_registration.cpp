#include "sim/port_registration.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/port_names_posix.h"

namespace sim {
namespace {

constexpr int kHighestPort = 255;

std::string LinkTarget(const std::string& path) {
    char buf[4096];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

// A link whose target no longer exists: left behind by a board that died.
bool Stale(const std::string& entry) {
    struct stat st {};
    if (lstat(entry.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    return stat(entry.c_str(), &st) != 0 && errno == ENOENT;
}

// Claims entry for target. 0 on success, else errno (EEXIST when taken).
int Claim(const std::string& entry, const std::string& target) {
    if (symlink(target.c_str(), entry.c_str()) == 0) return 0;
    if (errno != EEXIST) return errno;
    if (!Stale(entry)) return EEXIST;
    // rename() replaces the stale link in one step; the read-back catches a
    // second board replacing it at the same moment.
    const std::string temp = entry + ".new." + std::to_string(getpid());
    unlink(temp.c_str());
    if (symlink(target.c_str(), temp.c_str()) != 0) return errno;
    if (rename(temp.c_str(), entry.c_str()) != 0) {
        const int e = errno;
        unlink(temp.c_str());
        return e;
    }
    return LinkTarget(entry) == target ? 0 : EEXIST;
}

}  // namespace

std::optional<std::string> RegisterPort(int n, const std::string& target, std::string* name,
                                        std::string* error) {
    auto fail = [&](std::string why) -> std::optional<std::string> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (n < 0) return fail("invalid port number " + std::to_string(n));
    const std::string dir = UserPortDirectory();
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return fail("cannot create port directory " + dir + ": " + std::strerror(errno));
    if (!PortDirectoryTrusted(dir))
        return fail("port directory " + dir + " is not a directory of yours closed to others (mode 0700)");
    const int first = n == 0 ? 1 : n;
    const int last = n == 0 ? kHighestPort : n;
    for (int i = first; i <= last; ++i) {
        const std::string com = "COM" + std::to_string(i);
        const std::string entry = dir + "/" + com;
        const int e = Claim(entry, target);
        if (e == 0) {
            if (name) *name = com;
            return entry;
        }
        if (e != EEXIST) return fail("cannot create " + entry + ": " + std::strerror(e));
        if (n != 0) {
            const std::string to = LinkTarget(entry);
            return fail(com + " is taken" + (to.empty() ? std::string() : " (" + entry + " -> " + to + ")"));
        }
    }
    return fail("no free COM port in " + dir);
}

void UnregisterPort(const std::string& entry, const std::string& target) {
    if (!entry.empty() && LinkTarget(entry) == target) unlink(entry.c_str());
}

}  // namespace sim
