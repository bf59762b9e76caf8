// /proc/<pid>/fd links name every open file; another user's are closed to
// us unless we are root, so the list is what this user may see.
#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <fstream>

#include "board/port_holders.h"

namespace {

// Picks the process directories out of /proc, which also holds names such as self, and skips the
// dot entries of an fd directory.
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

// Compares device numbers, not paths, so a process that opened the port through a link or another
// node name is found too. An fd directory that cannot be opened counts as not holding.
bool HoldsDevice(const std::string& procDir, dev_t device) {
    DIR* fds = opendir((procDir + "/fd").c_str());
    if (fds == nullptr) return false;
    bool holds = false;
    while (dirent* e = readdir(fds)) {
        if (!IsNumber(e->d_name)) continue;
        struct stat st {};
        const std::string link = procDir + "/fd/" + e->d_name;
        // stat follows the fd link to the open file; st_rdev identifies a device only for device
        // nodes, hence the S_ISCHR test first.
        if (stat(link.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device) {
            holds = true;
            break;
        }
    }
    closedir(fds);
    return holds;
}

}  // namespace

// An empty, missing or non-character device leaves holders empty, but the walk still runs to learn
// whether ModemManager is running.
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
    return scan;
}
