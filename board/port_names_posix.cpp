/*
 * Turns port names into device paths and, separately, lists the serial devices that sysfs shows. A
 * COMn name is looked up in the user's port directory, provided that directory passes the
 * ownership and mode check, and otherwise becomes a ttyS path.
 */
#include "port_names_posix.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "board_link.h"

std::string UserPortDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset, empty or relative value falls through to the /tmp path, where the uid keeps users'
    // directories apart.
    if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/pelidrome";
    return "/tmp/pelidrome-" + std::to_string(getuid());
}

bool PortDirectoryTrusted(const std::string& dir) {
    struct stat st {};
    // lstat does not follow links, so a link to a directory fails S_ISDIR. The mask covers group
    // and other bits: 0700 passes, 0750 leaves 0050 and fails.
    if (lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 0077) == 0;
}

int ComPortNumber(std::string_view name) {
    if (name.size() < 4 || name.substr(0, 3) != "COM") return 0;
    int n = 0;
    auto digits = name.substr(3);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // Parsing stops at the first non-digit, so COM3x fails the end test; a number too large for
    // int fails through ec.
    if (ec != std::errc() || end != digits.data() + digits.size() || n < 1 || digits[0] == '0') return 0;
    return n;
}

std::string ResolvePortName(std::string_view name) {
    if (!name.empty() && name[0] == '/') return std::string(name);
    const int n = ComPortNumber(name);
    if (n == 0) return std::string(name);
    const std::string dir = UserPortDirectory();
    if (PortDirectoryTrusted(dir)) {
        std::string entry = dir + "/" + std::string(name);
        struct stat st {};
        // lstat sees the entry itself, so a link whose target is gone is still returned instead of
        // falling back to another device.
        if (lstat(entry.c_str(), &st) == 0) return entry;
    }
    // COM numbers start at 1 and ttyS at 0: COM1 becomes /dev/ttyS0.
    return "/dev/ttyS" + std::to_string(n - 1);
}

std::vector<std::string> ListSerialDevices() {
    // Only devices backed by real hardware or a USB driver: the ttyS entries
    // of legacy UARTs that are absent have no "device" link.
    std::vector<std::string> found;
    DIR* dir = opendir("/sys/class/tty");
    if (dir == nullptr) return found;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string base = "/sys/class/tty/" + name;
        struct stat st {};
        if (stat((base + "/device").c_str(), &st) != 0) continue;
        const bool wanted = name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0 ||
                            name.rfind("ttyS", 0) == 0 || name.rfind("ttyAMA", 0) == 0;
        if (!wanted) continue;
        if (name.rfind("ttyS", 0) == 0) {
            // A legacy UART slot without hardware reports type 0 (unknown).
            if (FILE* f = std::fopen((base + "/type").c_str(), "r")) {
                int type = 0;
                const bool read = std::fscanf(f, "%d", &type) == 1;
                std::fclose(f);
                // Only a type read as 0 drops the slot; an unreadable one keeps it.
                if (read && type == 0) continue;
            }
        }
        found.push_back("/dev/" + name);
    }
    closedir(dir);
    // Text order, so ttyS10 comes before ttyS2.
    std::sort(found.begin(), found.end());
    return found;
}
