/*
 * Builds the port list in sections: COM10 and up from the per-user directory, then hardware
 * devices by label, then AddMappedNetPorts works on the result. Devices come from the kernel's
 * list and from the by-id directory, merged by resolved path so that an adapter found in both
 * appears once. Each device found is then given its stable name and its label.
 */
#include "board/port_discovery.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "board/board_link.h"
#include "board/port/net_line.h"
#include "board/port/port_discovery_posix.h"
#include "board/port/port_names_posix.h"
#include "board/wire/file_links.h"

namespace {

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string comes back.
std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A directory that can't be opened gives the same empty list as an empty one, so callers need no
// check. Sorting matters because readdir promises no order: it makes the first match in
// StableDeviceName repeatable.
std::vector<std::string> DirectoryEntries(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return names;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// COM10 and up from the per-user port directory, by number; COM1-COM9 are
// in the list already.
std::vector<DiscoveredPort> FurtherComPorts() {
    std::vector<std::pair<int, DiscoveredPort>> found;
    const std::string dir = UserPortDirectory();
    if (!PortDirectoryTrusted(dir)) return {};
    for (const std::string& entry : DirectoryEntries(dir)) {
        const int n = ComPortNumber(entry);
        // Drops COM1-COM9 and also names that are no COM port, whose number is 0.
        if (n < 10) continue;
        const Registration state = EntryRegistrationState(dir + "/" + entry);
        // The same two states RoutePort accepts, so a name listed here leads to its directory
        // entry.
        if (state != Registration::Live && state != Registration::Mapping) continue;
        const std::string target = RealPath(dir + "/" + entry);
        if (target.empty()) continue;  // an adapter that is unplugged
        found.push_back({n, {entry, entry + " (" + target + ")", target}});
    }
    // By number, since by text COM100 would come before COM11.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<DiscoveredPort> ports;
    for (auto& [n, port] : found) ports.push_back(std::move(port));
    return ports;
}

}  // namespace

std::string StableDeviceName(const std::string& device, const std::string& byIdDir) {
    const std::string real = RealPath(device);
    // Needed before the loop: a dangling by-id link resolves to "" too, and would otherwise match
    // a device that is not there.
    if (real.empty()) return {};
    for (const std::string& entry : DirectoryEntries(byIdDir)) {
        const std::string path = byIdDir + "/" + entry;
        if (RealPath(path) == real) return path;
    }
    return {};
}

std::string DeviceLabel(const std::string& device, const std::string& stableName) {
    // "/dev/ttyUSB0" gives "ttyUSB0"; a path outside /dev stays whole.
    const std::string kernel = device.rfind("/dev/", 0) == 0 ? device.substr(5) : device;
    if (stableName.empty()) return kernel;
    // The closed list has room for a few characters only: let them be the
    // maker's, not the bus every adapter shares.
    std::string stable = BaseName(stableName);
    if (stable.rfind("usb-", 0) == 0) stable.erase(0, 4);
    // "usb-Maker_Adapter-if00" for /dev/ttyUSB0 becomes "Maker_Adapter-if00 (ttyUSB0)".
    return stable + " (" + kernel + ")";
}

std::vector<DiscoveredPort> DiscoverPorts() { return DiscoverPorts(DeviceDirectories{}); }

std::vector<DiscoveredPort> DiscoverPorts(const DeviceDirectories& dirs) {
    std::vector<DiscoveredPort> ports = FurtherComPorts();
    // The kernel's serial devices, and whatever udev gave a stable name.
    std::vector<std::string> found = dirs.sysfs ? ListSerialDevices() : std::vector<std::string>{};
    for (const std::string& entry : DirectoryEntries(dirs.byId)) {
        const std::string device = RealPath(dirs.byId + "/" + entry);
        // Both sources hold plain device paths by now, so comparing text is enough to find
        // duplicates.
        if (!device.empty() && std::find(found.begin(), found.end(), device) == found.end()) found.push_back(device);
    }
    std::vector<DiscoveredPort> devices;
    for (const std::string& device : found) {
        const std::string stable = StableDeviceName(device, dirs.byId);
        // Opened by the stable name, so the choice follows the adapter.
        devices.push_back({stable.empty() ? device : stable, DeviceLabel(device, stable), {}});
    }
    // Sorted before joining, so the COM ports keep their number order ahead of the devices.
    std::sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) { return a.label < b.label; });
    ports.insert(ports.end(), devices.begin(), devices.end());
    AddMappedNetPorts(ports);
    return ports;
}
