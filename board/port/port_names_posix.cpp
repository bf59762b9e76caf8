#include "board/port/port_names_posix.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "board/board_link.h"

PortRoute RoutePort(std::string_view name) {
    if (!name.empty() && name[0] == '/') return {std::string(name)};
    const int n = ComPortNumber(name);
    if (n == 0) return {std::string(name)};
    const std::string dir = UserPortDirectory();
    const std::string entry = dir + "/" + std::string(name);
    const Registration registration = PortDirectoryTrusted(dir) ? EntryRegistrationState(entry) : Registration::None;
    if (registration == Registration::Live || registration == Registration::Mapping) return {entry, registration};
    // A name the directory claims is never handed on: /dev/ttyS<n-1> is
    // another device, a modem or a console, say.
    if (registration != Registration::None) return {{}, registration};
    return {"/dev/ttyS" + std::to_string(n - 1), registration};
}

std::string ResolvePortName(std::string_view name) { return RoutePort(name).path; }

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
                // Only a type that was read and is 0 rules the slot out; when the file can't be
                // opened or parsed the device stays in.
                if (read && type == 0) continue;
            }
        }
        found.push_back("/dev/" + name);
    }
    closedir(dir);
    // Text order: ttyUSB10 comes before ttyUSB2.
    std::sort(found.begin(), found.end());
    return found;
}
