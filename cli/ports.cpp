#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "board/network_ports.h"
#include "board/wire/com_name.h"
#include "board/port_diagnosis.h"
#include "board/port_discovery.h"
#include "res/translation.h"
#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/standard_output.h"

namespace {

// Shows only the steps that add something to the name. A link resolved to /dev/board with device
// /dev/ttyUSB0 gives "/dev/board -> /dev/ttyUSB0"; when both equal the name, the result is empty
// and Print leaves it out.
std::string Path(const PortDiagnosis& d) {
    std::string path = d.resolved == d.name ? std::string() : d.resolved;
    if (!d.device.empty() && d.device != d.resolved) path += (path.empty() ? "" : " -> ") + d.device;
    return path;
}

std::string Status(const PortFacts& f) {
    const PortDiagnosis& d = f.diagnosis;
    const std::string why = d.reason.empty() ? std::string() : " (" + d.reason + ")";
    switch (f.kind) {
        case PortFailure::None:
            return f.tried ? Tr("free: can be opened") : Tr("free as far as the system tells (not opened to list it)");
        case PortFailure::Missing: return Tr("missing") + why;
        case PortFailure::NoAccess: return Tr("no access for this user") + why;
        case PortFailure::Busy: return Tr("busy: another program has it open") + why;
        case PortFailure::NotSerial: return Tr("not a serial port") + why;
        case PortFailure::NoHardware:
        case PortFailure::Other: break;
    }
    return Tr("cannot be opened") + why;
}

constexpr std::size_t kHoldersShown = 5;

std::string RegistrationText(Registration r) {
    switch (r) {
        case Registration::Live: return Tr("virtual board: live");
        case Registration::Unplugged: return Tr("virtual board: unplugged");
        case Registration::Stale: return Tr("virtual board: stale, the board is gone");
        case Registration::Mapping: return Tr("your own link");
        case Registration::Ignored: return Tr("not a serial device: ignored");
        case Registration::None: break;
    }
    return {};
}

// A network port: the diagnosis connects (and sets the line) to find out.
PortFacts LookAtNetPort(const std::string& name) {
    PortFacts f;
    f.tried = true;
    f.diagnosis = DiagnosePort(name);
    f.kind = f.diagnosis.error == 0 ? PortFailure::None : PortFailure::Other;
    return f;
}

// Listed, a network port is not connected to: the server would open its
// serial device for us, with the same effect on the line as an open here.
PortFacts ListedNetPort(const std::string& name, const std::string& target) {
    PortFacts f;
    f.kind = PortFailure::None;
    f.diagnosis.name = name;
    f.diagnosis.resolved = target;
    return f;
}

// target: what name stands for (NetPortTarget's answer).
PortFacts Look(const std::string& name, const std::string& target, bool named) {
    if (IsNetworkPortUrl(target)) return named ? LookAtNetPort(name) : ListedNetPort(name, target);
    return named ? LookAtPort(name) : LookAtListedPort(name);
}

void Print(const std::string& name, const std::string& target, const PortFacts& f, bool named) {
    const PortDiagnosis& d = f.diagnosis;
    std::string line = name;
    const std::string path = Path(d);
    if (!path.empty()) line += "  " + path;
    if (ComPortNumber(name) != 0 && IsNetworkPortUrl(d.resolved))
        line += "  [" + TrFormat("network port, named in {0}", {NetPortNamesFile()}) + "]";
    const std::string registration = RegistrationText(d.registration);
    if (!registration.empty()) line += "  [" + registration + "]";
    const bool netUntried = !f.tried && IsNetworkPortUrl(target);
    const std::string status = netUntried ? Tr("network port, not connected to list it") : Status(f);
    PrintOut(line + "\n    " + status + "\n");
    // A free port may still be open elsewhere (a virtual board keeps its own
    // side open): only a busy one has a holder worth naming.
    if (f.kind == PortFailure::Busy && !d.holders.empty())
        PrintOut("    " + TrFormat("held by: {0}", {HoldersText(d.holders, kHoldersShown)}) + "\n");
    if (f.kind == PortFailure::Busy && d.holders.empty() && !d.holdersKnown)
        PrintOut("    " + std::string(Tr("held by: another program")) + "\n");
    // A missing COMn is the normal case; its fix would only repeat itself.
    const bool worthFixing = d.exists || !registration.empty() || name.rfind("COM", 0) != 0;
    if (!d.fix.empty() && worthFixing) PrintOut("    " + TrFormat("fix: {0}", {d.fix}) + "\n");
    if (named && f.kind == PortFailure::Missing && !d.available.empty()) {
        std::string here;
        for (const std::string& p : d.available) here += (here.empty() ? "" : Tr(", ")) + p;
        PrintOut("    " + TrFormat("ports here: {0}", {here}) + "\n");
    }
    if (!d.latency.text.empty()) PrintOut("    " + TrFormat("latency: {0}", {d.latency.text}) + "\n");
    if (!d.latency.fix.empty()) PrintOut("    " + TrFormat("to lower it: {0}", {d.latency.fix}) + "\n");
}

}  // namespace

ExitCode RunPorts(const std::vector<std::string>& only) {
    if (!only.empty() && (only[0] == "map" || only[0] == "unmap")) {
        std::string error;
        const bool ok = only[0] == "map" ? MapNetPort(only[1], only[2], &error) : UnmapNetPort(only[1], &error);
        if (!ok) {
            Say(error);
            // Unmapping a name that is no network port is a wrong request;
            // anything else is a file that could not be written.
            return only[0] == "unmap" && NetPortTarget(only[1]) == only[1] ? EXIT_USAGE : EXIT_OUTPUT_ERROR;
        }
        if (only[0] == "map")
            PrintOut(TrFormat("{0} now names {1} ({2})", {only[1], only[2], NetPortNamesFile()}) + "\n");
        else
            PrintOut(TrFormat("{0} is a serial port again ({1})", {only[1], NetPortNamesFile()}) + "\n");
        return EXIT_DONE;
    }
    std::vector<std::string> names = only;
    // One reading for the whole listing: thousands of names are no reason
    // to read the file thousands of times.
    std::string namesProblem;
    std::map<std::string, std::string> mapped;
    for (const NetPortMapping& m : ReadNetPortNames(&namesProblem)) mapped[m.name] = m.url;  // the last counts
    const auto targetOf = [&](const std::string& name) {
        const auto it = mapped.find(name);
        return it == mapped.end() ? name : it->second;
    };
    if (!namesProblem.empty())
        PrintOut(TrFormat("network port names not read: {0}", {namesProblem}) + "\n");
    if (names.empty()) {
        for (int n = 1; n <= 9; ++n) names.push_back("COM" + std::to_string(n));
        for (const DiscoveredPort& p : DiscoverPorts()) names.push_back(p.name);
    }
    // Only a port the user names is opened: an open raises DTR and RTS, which
    // resets some devices, so the listing goes by what the system tells.
    for (const std::string& name : names) {
        const std::string target = targetOf(name);
        Print(name, target, Look(name, target, !only.empty()), !only.empty());
    }
    std::fflush(stdout);
    return EXIT_DONE;
}
