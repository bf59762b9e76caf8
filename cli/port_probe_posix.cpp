#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/port_probe.h"
#include "board/port/port_names_posix.h"

namespace {

// Open, and take the lock the board link takes, but leave the line's
// settings alone: this must not disturb whoever else has the port.
int TrialOpen(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = !isatty(fd) ? ENOTTY : flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : EBUSY;
    close(fd);
    return error;
}

PortFacts::Kind KindOf(bool exists, int error) {
    using Kind = PortFacts::Kind;
    if (!exists) return Kind::Missing;
    switch (error) {
        case 0: return Kind::Free;
        case ENOENT:
        case ENXIO:
        case ENODEV: return Kind::Missing;
        case EACCES:
        case EPERM: return Kind::NoAccess;
        case EBUSY: return Kind::Busy;
        case ENOTTY: return Kind::NotSerial;
        default: return Kind::Failed;
    }
}

}  // namespace

PortFacts LookAtPort(const std::string& name) {
    PortFacts f;
    const std::string resolved = ResolvePortName(name);
    const PortDiagnosis look = DiagnosePort(name);
    const int error = look.exists ? TrialOpen(resolved) : look.error;
    // With the trial's own error the diagnosis gives that error's cause and fix.
    f.diagnosis = error == 0 ? look : DiagnosePort(name, error);
    f.kind = KindOf(look.exists, error);
    if (f.kind == PortFacts::Kind::Free) {
        f.diagnosis.error = 0;
        f.diagnosis.busy = false;
        f.diagnosis.reason.clear();
        f.diagnosis.fix.clear();
    }
    return f;
}
