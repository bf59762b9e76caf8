#pragma once
// POSIX details of port discovery, open to tests.
#include <string>

inline constexpr const char* kSerialByIdDir = "/dev/serial/by-id";

// The entry of byIdDir that leads to device ("/dev/ttyUSB0"), as a full
// path; "" when there is none. by-id names carry the adapter's make and
// serial number, so they tell two adapters apart and survive re-plugging.
std::string StableDeviceName(const std::string& device, const std::string& byIdDir = kSerialByIdDir);

// The list entry for a device: "<by-id name> (ttyUSB0)", or the kernel name
// alone when there is no by-id name.
std::string DeviceLabel(const std::string& device, const std::string& stableName);
