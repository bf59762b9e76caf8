#include <cstdio>
#include <string>
#include <vector>

#include "board/port/port_discovery.h"
#include "cli/commands.h"
#include "cli/port_probe.h"

namespace {

std::string Path(const PortDiagnosis& d) {
    std::string path = d.resolved == d.name ? std::string() : d.resolved;
    if (!d.device.empty() && d.device != d.resolved) path += (path.empty() ? "" : " -> ") + d.device;
    return path;
}

std::string Status(const PortFacts& f) {
    const PortDiagnosis& d = f.diagnosis;
    const std::string why = d.reason.empty() ? std::string() : " (" + d.reason + ")";
    switch (f.kind) {
        case PortFacts::Kind::Free: return "free: can be opened";
        case PortFacts::Kind::Missing: return "missing" + why;
        case PortFacts::Kind::NoAccess: return "no access for this user" + why;
        case PortFacts::Kind::Busy: return "busy: another program has it open" + why;
        case PortFacts::Kind::NotSerial: return "not a serial port" + why;
        case PortFacts::Kind::Failed: break;
    }
    return "cannot be opened" + why;
}

constexpr std::size_t kHoldersShown = 5;

std::string Holders(const std::vector<PortHolder>& holders) {
    std::string text;
    for (std::size_t i = 0; i < holders.size() && i < kHoldersShown; ++i)
        text += (i == 0 ? "" : ", ") + holders[i].program + " (pid " + std::to_string(holders[i].pid) + ")";
    if (holders.size() > kHoldersShown) text += " and " + std::to_string(holders.size() - kHoldersShown) + " more";
    return text;
}

std::string RegistrationText(Registration r) {
    switch (r) {
        case Registration::Live: return "virtual board: live";
        case Registration::Stale: return "virtual board: stale, the board is gone";
        case Registration::Mapping: return "your own link";
        case Registration::None: break;
    }
    return {};
}

void Print(const std::string& name, const PortFacts& f, bool named) {
    const PortDiagnosis& d = f.diagnosis;
    std::string line = name;
    const std::string path = Path(d);
    if (!path.empty()) line += "  " + path;
    const std::string registration = RegistrationText(d.registration);
    if (!registration.empty()) line += "  [" + registration + "]";
    std::printf("%s\n    %s\n", line.c_str(), Status(f).c_str());
    // A free port may still be open elsewhere (a virtual board keeps its own
    // side open): only a busy one has a holder worth naming.
    if (f.kind == PortFacts::Kind::Busy && !d.holders.empty())
        std::printf("    held by: %s\n", Holders(d.holders).c_str());
    // A missing COMn is the normal case; its fix would only repeat itself.
    const bool worthFixing = d.exists || !registration.empty() || name.rfind("COM", 0) != 0;
    if (!d.fix.empty() && worthFixing) std::printf("    fix: %s\n", d.fix.c_str());
    if (named && f.kind == PortFacts::Kind::Missing && !d.available.empty()) {
        std::string here;
        for (const std::string& p : d.available) here += (here.empty() ? "" : ", ") + p;
        std::printf("    ports here: %s\n", here.c_str());
    }
    if (!d.latency.text.empty()) std::printf("    latency: %s\n", d.latency.text.c_str());
    if (!d.latency.fix.empty()) std::printf("    to lower it: %s\n", d.latency.fix.c_str());
    // The name now falls back to /dev/ttyS<n-1>, whose own state is above.
    if (d.registration == Registration::Stale && d.fix.find("pelidrome-board") == std::string::npos)
        std::printf("    fix: the virtual board registered as %s is no longer running: start pelidrome-board again\n",
                    name.c_str());
}

}  // namespace

ExitCode RunPorts(const std::vector<std::string>& only) {
    std::vector<std::string> names = only;
    if (names.empty()) {
        for (int n = 1; n <= 9; ++n) names.push_back("COM" + std::to_string(n));
        for (const DiscoveredPort& p : DiscoverPorts()) names.push_back(p.name);
    }
    for (const std::string& name : names) Print(name, LookAtPort(name), !only.empty());
    std::fflush(stdout);
    return EXIT_DONE;
}
