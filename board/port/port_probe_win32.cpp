#include "board/board_link.h"
#include "board/port/port_open.h"
#include "board/port_diagnosis.h"

PortFailure PortFailureOf(int error) {
    switch (static_cast<DWORD>(error)) {
        case 0: return PortFailure::None;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return PortFailure::Missing;
        // A serial port opens for one program at a time: denied means taken.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: return PortFailure::Busy;
        default: return PortFailure::Other;
    }
}

PortFacts LookAtPort(std::string_view name) {
    PortFacts f;
    f.tried = true;
    // Opening and reading the settings change nothing on the line; the
    // handle goes at once.
    const HANDLE h = OpenPortDevice(name);
    DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (h != INVALID_HANDLE_VALUE) {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(h, &dcb)) error = GetLastError();  // a device, but no serial port
        CloseHandle(h);
    }
    f.diagnosis = DiagnosePort(name, static_cast<int>(error));
    f.kind = PortFailureOf(static_cast<int>(error));
    if (f.kind == PortFailure::None) f.diagnosis.exists = true;
    return f;
}

PortFacts LookAtListedPort(std::string_view name) {
    // The device map and the system's list of serial ports say whether it
    // exists; whether another program has it, Windows tells only an open.
    PortFacts f;
    f.diagnosis = DiagnosePort(name);
    f.kind = PortFailureOf(f.diagnosis.error);
    return f;
}
