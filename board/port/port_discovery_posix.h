#pragma once
// POSIX details of port discovery, open to tests.
#include "board/port/port_layer.h"

#include <string>
#include <vector>

#include "board/port_discovery.h"

inline constexpr const char* kSerialByIdDir = "/dev/serial/by-id";

// Where the devices are looked for: the system's places, or a test's.
struct DeviceDirectories {
    std::string byId = kSerialByIdDir;  // udev's stable names
    bool sysfs = true;                  // the kernel's own list (/sys/class/tty)
};

// DiscoverPorts() with these directories.
std::vector<DiscoveredPort> DiscoverPorts(const DeviceDirectories& dirs);

// The entry of byIdDir that leads to device ("/dev/ttyUSB0"), as a full
// path; "" when there is none. by-id names carry the adapter's make and
// serial number, so they tell two adapters apart and survive re-plugging.
std::string StableDeviceName(const std::string& device, const std::string& byIdDir = kSerialByIdDir);

// The list entry for a device: "<by-id name> (ttyUSB0)" with the by-id
// name's "usb-" dropped, or the kernel name (the path below /dev) alone when
// there is no by-id name.
std::string DeviceLabel(const std::string& device, const std::string& stableName);
