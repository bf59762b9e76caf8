#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "board/board_link.h"
#include "board/port/port_holders.h"
#include "board/port/port_names_posix.h"
#include "board/port/port_open.h"
#include "board/port_diagnosis.h"
#include "board/wire/file_links.h"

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

// A serial-core port whose UART was never found reports type 0 (unknown)
// in sysfs: a legacy slot, where an open fails with EIO.
bool UartSlotEmpty(const std::string& device) {
    const std::string node = device.substr(device.rfind('/') + 1);
    std::ifstream in("/sys/class/tty/" + node + "/type");
    int type = -1;
    return !node.empty() && (in >> type) && type == 0;
}

// The error an open would give, as far as the node and the system's lists
// tell without one. A holder that takes no lock (TIOCEXCL alone) shows only
// to an open.
int ErrorWithoutOpening(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return ENOENT;
    if (!S_ISCHR(st.st_mode)) return ENOTTY;
    if (access(path.c_str(), R_OK | W_OK) != 0) return EACCES;
    if (UartSlotEmpty(RealPath(path))) return EIO;
    if (DeviceLocked(path)) return EBUSY;
    return 0;
}

// What is free is the fallback device: a stale board's entry is still
// worth its fix.
void ClearForFree(PortDiagnosis& d) {
    d.error = 0;
    d.busy = false;
    d.reason.clear();
    if (d.registration != Registration::Stale) d.fix.clear();
}

}  // namespace

PortFacts LookAtPort(std::string_view name) {
    PortFacts f;
    f.tried = true;
    // A name that leads nowhere is missing, whatever an open would say.
    struct stat st {};
    const int error = stat(ResolvePortName(name).c_str(), &st) != 0 ? ENOENT : TrialOpen(name);
    // With the trial's own error the diagnosis gives that error's cause and fix.
    f.diagnosis = DiagnosePort(name, error);
    f.kind = PortFailureOf(error);
    if (f.kind == PortFailure::None) ClearForFree(f.diagnosis);
    return f;
}

PortFacts LookAtListedPort(std::string_view name) {
    PortFacts f;
    const int error = ErrorWithoutOpening(ResolvePortName(name));
    f.diagnosis = DiagnosePort(name, error);
    f.kind = PortFailureOf(error);
    if (f.kind == PortFailure::None) ClearForFree(f.diagnosis);
    // stat() and access() said so themselves; the rest is what an open would
    // say, and none was made.
    if (error != ENOENT && error != EACCES) f.diagnosis.reason.clear();
    return f;
}
