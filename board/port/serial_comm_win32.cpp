/*
 * Reads the registry's list of serial devices into port and device pairs, then sorts them by the
 * number SerialCommNumber takes from each port name. A key that does not open gives an empty list.
 */
#include "board/port/serial_comm_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

int SerialCommNumber(const std::string& port) {
    if (port.size() < 4 || port.compare(0, 3, "COM") != 0) return 0;
    char* end = nullptr;
    const long n = std::strtol(port.c_str() + 3, &end, 10);
    return (*end == '\0' && n > 0 && port[3] != '0') ? static_cast<int>(n) : 0;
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
        DWORD nameSize = sizeof name;
        // One byte is held back so that the terminator written at data[dataSize] fits even when
        // the value fills the buffer; registry strings may be stored without one.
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
        const int na = SerialCommNumber(a.port), nb = SerialCommNumber(b.port);
        // Exactly one name is numbered here, and it goes first. Two numbered names compare by
        // value, so COM9 precedes COM10, which text order would reverse.
        if ((na == 0) != (nb == 0)) return nb == 0;
        return na != nb ? na < nb : a.port < b.port;
    });
    return ports;
}
