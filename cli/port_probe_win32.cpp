#include <windows.h>

#include "board/port/port_names_win32.h"
#include "cli/port_probe.h"

PortFacts LookAtPort(const std::string& name) {
    PortFacts f;
    // Opening and reading the settings change nothing on the line; the
    // handle goes at once.
    const HANDLE h =
        CreateFileA(Win32PortPath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (h != INVALID_HANDLE_VALUE) {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(h, &dcb)) error = GetLastError();  // a device, but no serial port
        CloseHandle(h);
    }
    f.diagnosis = DiagnosePort(name, static_cast<int>(error));
    using Kind = PortFacts::Kind;
    switch (error) {
        case 0:
            f.kind = Kind::Free;
            f.diagnosis.exists = true;
            break;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: f.kind = Kind::Missing; break;
        // A port opens for one program at a time: denied means taken.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: f.kind = Kind::Busy; break;
        default: f.kind = Kind::Failed; break;
    }
    return f;
}
