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

#include "board/port_diagnosis.h"
#include "board/port_discovery.h"
#include "board/port/net_line.h"
#include "board/network_ports.h"
#include "board/port/port_holders.h"
#include "board/port/port_names_posix.h"
#include "res/translation.h"
#include "board/wire/file_links.h"

namespace {

// Shared by both branches of BusyFix that know of ModemManager, so they give the same
// instructions.
std::string ModemManagerFix() {
    return Tr("ModemManager probes new serial adapters and holds them meanwhile: tell it to leave this one alone "
              "with a udev rule setting ENV{ID_MM_DEVICE_IGNORE}=\"1\" (README, Real hardware), or stop it "
              "(systemctl stop ModemManager)");
}

// The effective user's name, or its number when the user database has no entry, so the usermod
// command still has something to show.
std::string UserName() {
    if (const passwd* pw = getpwuid(geteuid())) return pw->pw_name;
    return std::to_string(geteuid());
}

// Asks what this process holds now, not what the group database says; a group joined after login
// is missing here. The effective group is tested apart because getgroups need not include it.
bool ProcessHasGroup(gid_t gid) {
    if (getegid() == gid) return true;
    gid_t groups[256];
    const int n = getgroups(256, groups);
    // A failed getgroups returns -1, and the loop then does not run.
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

// The fix for the diagnostic line and the box's words for it.
struct Fix {
    std::string line, advice;
};

// Suggests joining the device's group when that would help, and otherwise just says that access is
// denied. ProcessHasGroup and ListedInGroup together tell a user who must join from one who has
// joined and must log in again.
Fix PermissionFix(const std::string& device) {
    const Fix none{{}, TrFormat("You may not open {0}.", {device})};
    struct stat st {};
    if (stat(device.c_str(), &st) != 0) return none;
    const group* g = getgrgid(st.st_gid);
    // The group needs both read and write and no execute bit: mode 0660 passes, 0640 and 0600 do
    // not. Without that, membership would not open the device.
    if (g == nullptr || (st.st_mode & S_IRWXG) != (S_IRGRP | S_IWGRP)) return none;
    const std::string name = g->gr_name;
    const std::string user = UserName();
    // The process is in the group already, so something else denies access and joining would not
    // help.
    if (ProcessHasGroup(st.st_gid)) return none;
    if (ListedInGroup(*g, user)) {
        return {TrFormat("{0} is in group {1} since this login began: log out and in again (a new login is needed)",
                         {user, name}),
                TrFormat("{0} is open to group {1}, which you joined after this login began. Log out and in again.",
                         {device, name})};
    }
    const std::string command = "sudo usermod -aG " + name + " " + user;
    return {TrFormat("{0} is open to group {1}: {2}, then log out and in again (a new login is needed)",
                     {device, name, command}),
            TrFormat("{0} is open to group {1} only. Join it with \"{2}\", then log out and in again.",
                     {device, name, command})};
}

// Goes from the most certain knowledge to the least: ModemManager as a holder, another named
// holder, an incomplete scan, ModemManager merely running, and last a holder the system does not
// reveal.
Fix BusyFix(const std::string& name, const ProcessScan& scan) {
    // The whole list is searched first, so ModemManager is found even when it is not the first
    // holder.
    for (const PortHolder& h : scan.holders) {
        if (h.program == "ModemManager")
            return {ModemManagerFix(),
                    TrFormat("{0} is held by ModemManager (pid {1}), which probes new adapters. Tell it to leave "
                             "this one alone (README, Real hardware), or stop it.",
                             {name, std::to_string(h.pid)})};
    }
    if (!scan.holders.empty()) {
        const PortHolder& h = scan.holders.front();
        return {Tr("close that program or choose another port"),
                TrFormat("{0} is in use by {1} (pid {2}). Close that program or choose another port.",
                         {name, h.program, std::to_string(h.pid)})};
    }
    const std::string advice =
        TrFormat("{0} is in use by another program. Close it or choose another port.", {name});
    // After an incomplete scan DiagnosisSentence itself adds "held by another program", so the fix
    // need not explain the missing name.
    if (!scan.complete) return {Tr("close that program or choose another port"), advice};
    if (scan.modemManagerRunning)
        return {TrFormat("the system does not say which program holds it; {0}", {ModemManagerFix()}), advice};
    // The scan was complete and still found nobody, so the text says how root can find out.
    return {Tr("another program has it open; the system does not say which to this user (as root: fuser -v DEVICE)"),
            advice};
}

// A device present to point a COMn at: a stable name where udev gave one,
// else a kernel name; "" when there is none.
std::string DeviceToPointAt() {
    std::string any;
    for (const DiscoveredPort& port : DiscoverPorts()) {
        // rfind with position 0 tests for a prefix. A /dev/serial/ name ends the search at once;
        // the first other /dev/ name is kept in case none follows.
        if (port.name.rfind("/dev/serial/", 0) == 0) return port.name;
        if (any.empty() && port.name.rfind("/dev/", 0) == 0) any = port.name;
    }
    return any;
}

// Needs d.registration to be set. An empty advice is left for MissingAdvice to fill when the port
// does not exist.
Fix MissingFix(std::string_view name, const PortDiagnosis& d) {
    const std::string n(name);
    // Zero means the name is no COMn, so there is no entry to point at a device.
    if (ComPortNumber(name) == 0) return {{}, TrFormat("{0} does not exist.", {n})};
    // The entry exists and leads to a device that is away, so plugging in comes before making a
    // new link.
    if (d.registration == Registration::Mapping || d.registration == Registration::Live) {
        return {TrFormat("plug in the adapter {0} points at, or point it elsewhere", {n}),
                TrFormat("The adapter {0} points at is not plugged in. Plug it in, or point {0} elsewhere.", {n})};
    }
    const std::string device = DeviceToPointAt();
    const std::string entry = UserPortDirectory() + "/" + n;
    if (device.empty())
        return {TrFormat("no serial device is present: plug the adapter in, then choose it from the list (or point {0} "
                         "at it: ln -s DEVICE {1}, directory mode 0700)",
                         {n, entry}),
                {}};
    return {TrFormat("choose the adapter from the list, or point {0} at it: ln -s {1} {2} (directory mode 0700)",
                     {n, device, entry}),
            {}};
}

// An entry that claims the name and offers nothing to open: what it is, what
// to do about it, and both in the box's words.
struct ClaimedEntry {
    std::string reason;
    Fix fix;
};

// Words for the entries DiagnosePort finds to lead nowhere; a registration without a case of its
// own is described as an ignored entry.
ClaimedEntry DescribeClaimedEntry(std::string_view name, Registration registration) {
    const std::string n(name), dir = UserPortDirectory();
    switch (registration) {
        case Registration::Unplugged:
            return {TrFormat("the virtual board on {0} is unplugged", {n}),
                    {Tr("press Plug in in its window, or start pelidrome-board again"),
                     TrFormat("The virtual board on {0} is unplugged. Press Plug in in its window.", {n})}};
        case Registration::Stale:
            return {TrFormat("the virtual board that registered {0} is no longer running", {n}),
                    {Tr("start pelidrome-board again, or choose another port"),
                     TrFormat("The virtual board that registered {0} is no longer running. Start pelidrome-board "
                              "again.",
                              {n})}};
        // The link command uses the arguments in reverse: {1} is the directory and {0} the name,
        // which gives DIR/COM3.
        default:
            return {TrFormat("{0} in {1} is not a link to a serial device and is ignored", {n, dir}),
                    {TrFormat("remove it, or point it at the adapter: ln -sfn /dev/serial/by-id/NAME {1}/{0}", {n, dir}),
                     TrFormat("{0} in {1} is not a link to a serial device and is ignored. Remove it, or point it at "
                              "the adapter.",
                              {n, dir})}};
    }
}

// Lists COM1 to COM9 where an entry leads to a device, then the discovered ports by label. A COM
// number above 9 is not looked up here.
std::vector<std::string> AvailablePorts() {
    std::vector<std::string> ports;
    for (int n = 1; n <= 9; ++n) {
        const std::string com = "COM" + std::to_string(n);
        const PortRoute route = RoutePort(com);
        const std::string target = RealPath(route.path);
        // Unplugged and stale entries are left out, as is one whose target has no real path,
        // because none of them can be chosen now.
        if ((route.registration == Registration::Live || route.registration == Registration::Mapping) && !target.empty()) {
            ports.push_back(com + " (" + target + ")");
        }
    }
    for (const DiscoveredPort& port : DiscoverPorts()) ports.push_back(port.label);
    return ports;
}

// TRANSLATORS: two sentences of a message box, one after the other.
std::string Sentences(const std::string& first, const std::string& second) {
    return TrFormat("{0} {1}", {first, second});
}

// A list entry "NAME (WHERE)" with the sentence's own brackets.
std::string InSentence(const std::string& entry) {
    // The last " (" is taken, so earlier brackets stay in the name. COM3 (/dev/ttyUSB0) has 19
    // characters and open is 4: the name is the first 4, and the place is 19 - 4 - 3 = 12
    // characters from position 6.
    const auto open = entry.rfind(" (");
    // An empty entry stops at the first test, so back() is not called on it.
    if (open == std::string::npos || entry.back() != ')') return entry;
    // TRANSLATORS: a port and where it leads, in a list of ports inside a sentence.
    return TrFormat("{0} ({1})", {entry.substr(0, open), entry.substr(open + 2, entry.size() - open - 3)});
}

std::string MissingAdvice(const PortDiagnosis& d, const std::string& own) {
    const std::string text = own.empty() ? TrFormat("{0} ({1}) does not exist.", {d.name, d.resolved}) : own;
    if (d.available.empty())
        return Sentences(text, Tr("No serial port was found: plug in the adapter, or start pelidrome-board."));
    std::string list;
    for (const std::string& p : d.available) list += (list.empty() ? "" : Tr(", ")) + InSentence(p);
    return Sentences(text, TrFormat("Ports here: {0}.", {list}));
}

}  // namespace

// Sorts the name first: a network target goes to DiagnoseNetPort, an entry that leads nowhere is
// explained as it stands, and the rest is examined as a device file. openError is the errno of a
// failed open, or 0 to judge by looking alone.
PortDiagnosis DiagnosePort(std::string_view name, int openError) {
    std::string namesProblem;
    const std::string target = NetPortTarget(name, &namesProblem);
    if (const auto net = ParseNetPortName(target)) return DiagnoseNetPort(name, target, *net, openError);
    PortDiagnosis d;
    d.name = std::string(name);
    const PortRoute route = RoutePort(name);
    d.resolved = route.path;
    d.registration = route.registration;
    if (route.LeadsNowhere()) {
        // Nothing was opened nor is looked at: the entry is the whole story.
        const ClaimedEntry entry = DescribeClaimedEntry(name, route.registration);
        // Set whatever openError was, so the line reads as a failure even when no open was tried.
        d.error = ENOENT;
        d.reason = entry.reason;
        d.fix = entry.fix.line;
        d.advice = entry.fix.advice;
        d.available = AvailablePorts();
        return d;
    }

    struct stat st {};
    // stat follows links, so a link whose device is gone counts as not existing.
    d.exists = stat(d.resolved.c_str(), &st) == 0;
    // For a missing port the link's own text still shows where it was meant to lead.
    d.device = d.exists ? RealPath(d.resolved) : ReadLink(d.resolved);
    d.mayOpen = d.exists && access(d.resolved.c_str(), R_OK | W_OK) == 0;
    // Who holds it matters only when the open said busy; anything else
    // (a file that is no terminal, say) is open in many places for good reason.
    const ProcessScan scan = openError == EBUSY && d.exists ? ScanProcesses(d.device) : ProcessScan{};
    d.holders = scan.holders;
    // Without a scan this is the default ProcessScan's value; DiagnosisSentence reads it only when
    // busy is set.
    d.holdersKnown = scan.complete;
    d.busy = openError == EBUSY;

    if (d.exists) d.latency = LookAtLatency(d.device);

    d.error = openError;
    // With no error from an open, one is worked out: no file gives ENOENT, no read and write
    // access gives EACCES. What remains 0 is reported as a port that can be opened.
    if (d.error == 0) d.error = !d.exists ? ENOENT : !d.mayOpen ? EACCES : 0;
    if (d.error != 0) d.reason = std::strerror(d.error);

    Fix fix;
    // Chosen by the kind of d.error, so an error worked out above gets the same fix as one from a
    // real open.
    switch (PortFailureOf(d.error)) {
        case PortFailure::Missing:
            // Comes before MissingAdvice, which reads the list. A port that exists gets no list,
            // as DiagnosisSentence would not print it.
            if (!d.exists) d.available = AvailablePorts();
            fix = MissingFix(name, d);
            if (!d.exists) fix.advice = MissingAdvice(d, fix.advice);
            break;
        // The mode and group that count are the device's, not those of a link to it.
        case PortFailure::NoAccess: fix = PermissionFix(d.device.empty() ? d.resolved : d.device); break;
        case PortFailure::Busy: fix = BusyFix(d.name, scan); break;
        case PortFailure::NoHardware:
            // /dev/ttyS nodes can exist without a port behind them. Other devices get no fix here
            // and fall through to the plain reason below.
            if (d.device.rfind("/dev/ttyS", 0) == 0)
                fix = {TrFormat("no serial hardware answers at {0}; choose the adapter's own port", {d.device}),
                       TrFormat("No serial hardware answers at {0}. Choose the adapter's own port.", {d.device})};
            break;
        case PortFailure::NotSerial:
            fix = {TrFormat("{0} is not a serial port", {d.resolved}),
                   TrFormat("{0} is not a serial port. Choose a port from the list.", {d.resolved})};
            break;
        default: break;
    }
    d.fix = fix.line;
    d.advice = fix.advice;
    // Covers the cases without words of their own, so a failure does not reach the message box
    // with empty advice.
    if (d.advice.empty() && d.error != 0) d.advice = TrFormat("{0}: {1}.", {d.resolved, d.reason});
    // Last, because it joins its note to the finished fix and advice; set earlier, both would be
    // overwritten.
    NoteUnreadPortNames(d, namesProblem);
    return d;
}

// The text goes in as an argument, so a percent sign in a port name prints as itself.
void WriteDiagnosticLine(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// Zero gives an empty string, since strerror would describe it as success.
std::string SystemErrorReason(int error) { return error != 0 ? std::strerror(error) : std::string(); }
