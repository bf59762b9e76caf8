#include "board/port/port_names_win32.h"

#include <cctype>

namespace {

// The n of "COMn" (no leading zero), or 0.
int ComNumber(std::string_view name) {
    if (name.size() < 4 || name.size() > 6 || name.substr(0, 3) != "COM" || name[3] == '0') return 0;
    int n = 0;
    for (const char c : name.substr(3)) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

std::string Win32PortPath(std::string_view name) {
    if (ComNumber(name) >= 10) return "\\\\.\\" + std::string(name);
    return std::string(name);
}
