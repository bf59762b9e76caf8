// /proc/locks names who holds an exclusive lock on the device (as the
// program itself takes one); /proc/<pid>/fd links name every open file,
// another user's closed to us unless we are root. A descriptor is never
// followed (stat on it would reach its file system, and a stalled network
// or FUSE mount sleeps uninterruptibly): the link's text is compared.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "board/port/port_holders.h"
#include "board/wire/file_links.h"

namespace {

using Clock = std::chrono::steady_clock;

bool IsNumber(const char* s) {
    if (*s == '\0') return false;
    for (; *s != '\0'; ++s) {
        if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    }
    return true;
}

std::string CommandName(const std::string& procDir) {
    std::ifstream comm(procDir + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

bool HoldsDevice(const std::string& procDir, const std::string& device) {
    DIR* fds = opendir((procDir + "/fd").c_str());
    if (fds == nullptr) return false;
    bool holds = false;
    while (dirent* e = readdir(fds)) {
        if (!IsNumber(e->d_name)) continue;
        if (ReadLink(procDir + "/fd/" + e->d_name) == device) {
            holds = true;
            break;
        }
    }
    closedir(fds);
    return holds;
}

// "1: FLOCK  ADVISORY  WRITE 4242 00:1b:5 0 EOF": the pid and the file's
// device (hex major:minor) and inode. Waiters ("1: -> FLOCK ...") hold nothing.
std::set<long> FlockHolders(const struct stat& node) {
    std::set<long> pids;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream in(line);
        std::string slot, kind, mode, access, file;
        long pid = 0;
        if (!(in >> slot >> kind) || kind != "FLOCK" || !(in >> mode >> access >> pid >> file)) continue;
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        if (std::sscanf(file.c_str(), "%x:%x:%lu", &major, &minor, &inode) != 3) continue;
        if (major == major(node.st_dev) && minor == minor(node.st_dev) && inode == node.st_ino) pids.insert(pid);
    }
    return pids;
}

bool ModemManagerRunning(const std::string& procDir) { return CommandName(procDir) == "ModemManager"; }

}  // namespace

ProcessScan ScanProcesses(const std::string& device, std::chrono::milliseconds budget) {
    ProcessScan scan;
    const Clock::time_point deadline = Clock::now() + budget;
    // The device node itself, not a descriptor: the path the open just used.
    struct stat target {};
    const bool haveDevice = !device.empty() && stat(device.c_str(), &target) == 0 && S_ISCHR(target.st_mode);
    // The lock holders are the ones in the way (a virtual board keeps its
    // own pty open, and is not), and cost one small file to find.
    if (haveDevice) {
        for (long pid : FlockHolders(target)) {
            const std::string name = CommandName("/proc/" + std::to_string(pid));
            if (!name.empty()) scan.holders.push_back({pid, name});
        }
    }
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return scan;
    const bool lookAtDescriptors = haveDevice && scan.holders.empty();
    while (dirent* e = readdir(proc)) {
        if (!IsNumber(e->d_name)) continue;
        if (Clock::now() >= deadline) {
            scan.complete = false;
            break;
        }
        const std::string dir = std::string("/proc/") + e->d_name;
        if (ModemManagerRunning(dir)) scan.modemManagerRunning = true;
        if (lookAtDescriptors && HoldsDevice(dir, device)) scan.holders.push_back({std::stol(e->d_name), CommandName(dir)});
    }
    closedir(proc);
    return scan;
}

bool DeviceLocked(const std::string& device) {
    struct stat node {};
    return stat(device.c_str(), &node) == 0 && S_ISCHR(node.st_mode) && !FlockHolders(node).empty();
}
