/*
 * Reads the serial ports from the registry's SERIALCOMM map and forms the path for opening one.
 * ListSerialDevices is a filtered view of SerialCommPorts and keeps its order.
 */
#include "board/port/port_names_win32.h"

#include <windows.h>

#include <algorithm>

#include "board/board_link.h"

std::string Win32PortPath(std::string_view name) {
    // "COM10" becomes "\\.\COM10"; shorter numbers and names that are no COM port pass unchanged.
    if (ComPortNumber(name) >= 10) return "\\\\.\\" + std::string(name);
    return std::string(name);
}

std::vector<SerialCommEntry> SerialCommPorts() {
    std::vector<SerialCommEntry> ports;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return ports;
    }
    for (DWORD i = 0;; ++i) {
        char name[256];
        BYTE data[256];
        // Both sizes are set anew each turn, since the call overwrites them with the lengths it
        // found.
        DWORD nameSize = sizeof name;
        // The byte held back leaves room for the terminator written below, which the stored data
        // may lack.
        DWORD dataSize = sizeof data - 1;
        DWORD type = 0;
        const LONG r = RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS || type != REG_SZ) continue;
        data[dataSize] = 0;
        std::string port(reinterpret_cast<const char*>(data));
        while (!port.empty() && port.back() == '\0') port.pop_back();
        if (!port.empty()) ports.push_back({port, std::string(name, nameSize)});
    }
    RegCloseKey(key);
    std::sort(ports.begin(), ports.end(), [](const SerialCommEntry& a, const SerialCommEntry& b) {
        const int na = ComPortNumber(a.port), nb = ComPortNumber(b.port);
        // COM names come before all others, then go by number: COM3, COM12, then the rest by text.
        if ((na == 0) != (nb == 0)) return nb == 0;
        return na != nb ? na < nb : a.port < b.port;
    });
    return ports;
}

std::vector<std::string> ListSerialDevices() {
    // COM1-COM9 are always in the list; the devices are the ports beyond.
    std::vector<std::string> names;
    for (const SerialCommEntry& entry : SerialCommPorts()) {
        const int n = ComPortNumber(entry.port);
        // A name that is no COM port has number 0 and is kept.
        if (n < 1 || n > 9) names.push_back(entry.port);
    }
    return names;
}
