// /proc/locks names who holds an exclusive lock on the device (as the
// program itself takes one); /proc/<pid>/fd links name every open file,
// another user's closed to us unless we are root.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "board/port/port_holders.h"

namespace {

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

bool HoldsDevice(const std::string& procDir, dev_t device) {
    DIR* fds = opendir((procDir + "/fd").c_str());
    if (fds == nullptr) return false;
    bool holds = false;
    while (dirent* e = readdir(fds)) {
        if (!IsNumber(e->d_name)) continue;
        struct stat st {};
        const std::string link = procDir + "/fd/" + e->d_name;
        if (stat(link.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device) {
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

}  // namespace

ProcessScan ScanProcesses(const std::string& device) {
    ProcessScan scan;
    struct stat target {};
    const bool haveDevice = !device.empty() && stat(device.c_str(), &target) == 0 && S_ISCHR(target.st_mode);
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return scan;
    while (dirent* e = readdir(proc)) {
        if (!IsNumber(e->d_name)) continue;
        const std::string dir = std::string("/proc/") + e->d_name;
        const std::string name = CommandName(dir);
        if (name == "ModemManager") scan.modemManagerRunning = true;
        if (haveDevice && HoldsDevice(dir, target.st_rdev)) scan.holders.push_back({std::stol(e->d_name), name});
    }
    closedir(proc);
    // Of those that have it open, the ones with the lock are the ones in the
    // way; a virtual board keeps its own pty open, and is not.
    if (haveDevice) {
        const std::set<long> locking = FlockHolders(target);
        std::vector<PortHolder> lockers;
        for (const PortHolder& h : scan.holders) {
            if (locking.count(h.pid) != 0) lockers.push_back(h);
        }
        if (!lockers.empty()) scan.holders = lockers;
    }
    return scan;
}
