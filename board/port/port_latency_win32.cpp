// Latency on Windows: the FTDI driver keeps each adapter's latency timer in
// its device key, ...\Enum\FTDIBUS\<device>\<instance>\Device Parameters,
// beside the COM name it gave the adapter.
#include <windows.h>

#include "board/port_latency.h"
#include "res/translation.h"

namespace {

constexpr const char* kFtdiDevices = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";

// Returns "" at the end of the enumeration and on any other failure; callers stop at either. size
// goes in as the buffer's room and comes out as the name's length without its terminator.
std::string SubkeyName(HKEY key, DWORD index) {
    char name[256];
    DWORD size = sizeof name;
    if (RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return {};
    return std::string(name, size);
}

// The LatencyTimer of the instance whose PortName is port, or -1.
int InstanceLatency(HKEY devices, const std::string& path, const std::string& port) {
    // path is relative to the devices key, as "<device>\<instance>".
    HKEY params = nullptr;
    if (RegOpenKeyExA(devices, (path + "\\Device Parameters").c_str(), 0, KEY_READ, &params) != ERROR_SUCCESS)
        return -1;
    char name[64] = {};
    // One byte is held back from the query: registry strings need not be stored with a terminator,
    // and the zeroed buffer then supplies it.
    DWORD size = sizeof name - 1;
    DWORD type = 0;
    int latency = -1;
    if (RegQueryValueExA(params, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size) == ERROR_SUCCESS &&
        type == REG_SZ && lstrcmpiA(name, port.c_str()) == 0) {
        DWORD value = 0;
        // The first query left the length of the port name in size; it must be the room in value
        // again.
        size = sizeof value;
        if (RegQueryValueExA(params, "LatencyTimer", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                ERROR_SUCCESS &&
            type == REG_DWORD)
            latency = static_cast<int>(value);
    }
    RegCloseKey(params);
    return latency;
}

// Walks two levels, devices and their instances, until one instance yields a timer value. Both
// loops test latency, so a find ends them together and the keys are still closed on the way out. A
// matching port without a readable timer counts as not found, and the search goes on.
int FtdiLatency(const std::string& enumKey, const std::string& port) {
    HKEY devices = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, enumKey.c_str(), 0, KEY_READ, &devices) != ERROR_SUCCESS) return -1;
    int latency = -1;
    for (DWORD d = 0; latency < 0; ++d) {
        const std::string device = SubkeyName(devices, d);
        if (device.empty()) break;
        HKEY instances = nullptr;
        // A device key that won't open is passed over; the loop still moves on to the next index.
        if (RegOpenKeyExA(devices, device.c_str(), 0, KEY_READ, &instances) != ERROR_SUCCESS) continue;
        for (DWORD i = 0; latency < 0; ++i) {
            const std::string instance = SubkeyName(instances, i);
            if (instance.empty()) break;
            latency = InstanceLatency(devices, device + "\\" + instance, port);
        }
        RegCloseKey(instances);
    }
    RegCloseKey(devices);
    return latency;
}

}  // namespace

PortLatency LookAtLatency(const std::string& device) { return LookAtLatency(device, kFtdiDevices); }

// device is compared with the registry's PortName, so it must be the bare COM name, not a device
// path. root is a key path below HKEY_LOCAL_MACHINE.
PortLatency LookAtLatency(const std::string& device, const std::string& root) {
    const int ms = FtdiLatency(root, device);
    // No FTDI instance has this port, or its timer can't be read: the result is empty.
    if (ms < 0) return {};
    PortLatency latency;
    latency.text = TrFormat("FTDI latency timer {0} ms", {std::to_string(ms)});
    if (ms > 1) {
        latency.text += TrFormat(": every reply waits for it, {0}", {LatencyCostText(ms)});
        latency.fix = TrFormat("Device Manager, Ports (COM & LPT), {0}, Properties, Port Settings, Advanced: Latency "
                               "Timer (msec) 1; then plug the adapter in again",
                               {device});
    }
    return latency;
}
