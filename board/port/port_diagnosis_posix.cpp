// Diagnosis on POSIX: the name rule, the node's owner and mode, and which
// processes hold the device.
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "board/port/port_diagnosis.h"
#include "board/port/port_discovery.h"
#include "board/port/port_holders.h"
#include "board/port/port_names_posix.h"

namespace {

constexpr const char* kModemManagerFix =
    "ModemManager probes new serial adapters and holds them meanwhile: tell it to leave this one alone "
    "with a udev rule setting ENV{ID_MM_DEVICE_IGNORE}=\"1\" (README, Real hardware), or stop it "
    "(systemctl stop ModemManager)";

std::string RealPath(const std::string& path) {
    std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
    return real ? std::string(real.get()) : std::string();
}

std::string LinkTarget(const std::string& path) {
    char buf[4096];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

std::string UserName() {
    if (const passwd* pw = getpwuid(geteuid())) return pw->pw_name;
    return std::to_string(geteuid());
}

bool ProcessHasGroup(gid_t gid) {
    if (getegid() == gid) return true;
    gid_t groups[256];
    const int n = getgroups(256, groups);
    for (int i = 0; i < n; ++i) {
        if (groups[i] == gid) return true;
    }
    return false;
}

// Listed in the group database, whether or not this login has it yet.
bool ListedInGroup(const group& g, const std::string& user) {
    for (char** member = g.gr_mem; member != nullptr && *member != nullptr; ++member) {
        if (user == *member) return true;
    }
    return false;
}

std::string PermissionFix(const std::string& device) {
    struct stat st {};
    if (stat(device.c_str(), &st) != 0) return {};
    const group* g = getgrgid(st.st_gid);
    if (g == nullptr || (st.st_mode & S_IRWXG) != (S_IRGRP | S_IWGRP)) return {};
    const std::string name = g->gr_name;
    const std::string user = UserName();
    if (ProcessHasGroup(st.st_gid)) return {};
    if (ListedInGroup(*g, user)) {
        return user + " is in group " + name + " since this login began: log out and in again (a new login is needed)";
    }
    return device + " is open to group " + name + ": sudo usermod -aG " + name + " " + user +
           ", then log out and in again (a new login is needed)";
}

std::string BusyFix(const ProcessScan& scan) {
    for (const PortHolder& h : scan.holders) {
        if (h.program == "ModemManager") return kModemManagerFix;
    }
    if (!scan.holders.empty()) return "close that program or choose another port";
    if (scan.modemManagerRunning)
        return "the system does not say which program holds it; " + std::string(kModemManagerFix);
    return "another program has it open; the system does not say which to this user (as root: fuser -v DEVICE)";
}

// A device present to point a COMn at: a stable name where udev gave one,
// else a kernel name; "" when there is none.
std::string DeviceToPointAt() {
    std::string any;
    for (const DiscoveredPort& port : DiscoverPorts()) {
        if (port.name.rfind("/dev/serial/", 0) == 0) return port.name;
        if (any.empty() && port.name.rfind("/dev/", 0) == 0) any = port.name;
    }
    return any;
}

std::string MissingFix(std::string_view name, const PortDiagnosis& d) {
    if (ComPortNumber(name) == 0) return {};
    if (d.registration == Registration::Mapping || d.registration == Registration::Live) {
        return "plug in the adapter " + std::string(name) + " points at, or point it elsewhere";
    }
    const std::string device = DeviceToPointAt();
    const std::string entry = UserPortDirectory() + "/" + std::string(name);
    if (device.empty())
        return "no serial device is present: plug the adapter in, then choose it from the list (or point " +
               std::string(name) + " at it: ln -s DEVICE " + entry + ", directory mode 0700)";
    return "choose the adapter from the list, or point " + std::string(name) + " at it: ln -s " + device + " " + entry +
           " (directory mode 0700)";
}

Registration RegistrationOf(std::string_view name) {
    switch (PortRegistrationState(name)) {
        case RegistrationState::Live: return Registration::Live;
        case RegistrationState::Stale: return Registration::Stale;
        case RegistrationState::Mapping: return Registration::Mapping;
        case RegistrationState::Absent: break;
    }
    return Registration::None;
}

std::string StaleFix(std::string_view name) {
    return "the virtual board registered as " + std::string(name) + " is no longer running (its entry in " +
           UserPortDirectory() + " is ignored): start pelidrome-board again";
}

std::vector<std::string> AvailablePorts() {
    std::vector<std::string> ports;
    for (int n = 1; n <= 9; ++n) {
        const std::string com = "COM" + std::to_string(n);
        const Registration state = RegistrationOf(com);
        const std::string target = RealPath(UserPortDirectory() + "/" + com);
        if ((state == Registration::Live || state == Registration::Mapping) && !target.empty()) {
            ports.push_back(com + " (" + target + ")");
        }
    }
    for (const DiscoveredPort& port : DiscoverPorts()) ports.push_back(port.label);
    return ports;
}

}  // namespace

PortDiagnosis DiagnosePort(std::string_view name, int openError) {
    PortDiagnosis d;
    d.name = std::string(name);
    d.resolved = ResolvePortName(name);
    d.registration = RegistrationOf(name);

    struct stat st {};
    d.exists = stat(d.resolved.c_str(), &st) == 0;
    d.device = d.exists ? RealPath(d.resolved) : LinkTarget(d.resolved);
    d.mayOpen = d.exists && access(d.resolved.c_str(), R_OK | W_OK) == 0;
    const ProcessScan scan = d.exists ? ScanProcesses(d.device) : ProcessScan{};
    d.holders = scan.holders;
    d.busy = openError == EBUSY || !d.holders.empty();

    if (d.exists) d.latency = LookAtLatency(d.device);

    d.error = openError;
    if (d.error == 0) d.error = !d.exists ? ENOENT : !d.mayOpen ? EACCES : d.busy ? EBUSY : 0;
    if (d.error != 0) d.reason = std::strerror(d.error);

    switch (d.error) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
            if (!d.exists) d.available = AvailablePorts();
            d.fix = d.registration == Registration::Stale ? StaleFix(name) : MissingFix(name, d);
            break;
        case EACCES:
        case EPERM: d.fix = PermissionFix(d.device.empty() ? d.resolved : d.device); break;
        case EBUSY: d.fix = BusyFix(scan); break;
        case EIO:
            if (d.device.rfind("/dev/ttyS", 0) == 0)
                d.fix = "no serial hardware answers at " + d.device + "; choose the adapter's own port";
            break;
        case ENOTTY: d.fix = d.resolved + " is not a serial port"; break;
        default: break;
    }
    return d;
}

void WriteDiagnosticLine(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }
