#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "board/board_link.h"
#include "board/port/port_names_posix.h"
#include "board/port/port_open.h"
#include "board/port_diagnosis.h"

PortFailure PortFailureOf(int error) {
    switch (error) {
        case 0: return PortFailure::None;
        case ENOENT:
        case ENXIO:
        case ENODEV: return PortFailure::Missing;
        case EACCES:
        case EPERM: return PortFailure::NoAccess;
        case EBUSY: return PortFailure::Busy;
        case ENOTTY: return PortFailure::NotSerial;
        case EIO: return PortFailure::NoHardware;
        default: return PortFailure::Other;
    }
}

namespace {

int TrialOpen(std::string_view name) {
    const HANDLE port = OpenPortDevice(name);
    if (port == INVALID_HANDLE_VALUE) return errno;
    const int error = isatty(port.fd) ? 0 : ENOTTY;
    close(port.fd);
    return error;
}

}  // namespace

PortFacts LookAtPort(std::string_view name) {
    PortFacts f;
    // A name that leads nowhere is missing, whatever an open would say.
    struct stat st {};
    const int error = stat(ResolvePortName(name).c_str(), &st) != 0 ? ENOENT : TrialOpen(name);
    // With the trial's own error the diagnosis gives that error's cause and fix.
    f.diagnosis = DiagnosePort(name, error);
    f.kind = PortFailureOf(error);
    if (f.kind == PortFailure::None) {
        f.diagnosis.error = 0;
        f.diagnosis.busy = false;
        f.diagnosis.reason.clear();
        // What is free is the fallback device: a stale board's entry is
        // still worth its fix.
        if (f.diagnosis.registration != Registration::Stale) f.diagnosis.fix.clear();
    }
    return f;
}
