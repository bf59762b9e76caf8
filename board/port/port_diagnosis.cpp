#include "board/port_diagnosis.h"

#include "res/translation.h"

namespace {

std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : Tr(", ")) + item;
    return text;
}

std::string Holders(const std::vector<PortHolder>& holders) {
    std::vector<std::string> names;
    for (const PortHolder& h : holders) names.push_back(TrFormat("{0} (pid {1})", {h.program, std::to_string(h.pid)}));
    return Joined(names);
}

std::string LatencyText(const PortLatency& latency) {
    if (latency.text.empty()) return {};
    return "; " + latency.text + (latency.fix.empty() ? std::string() : TrFormat("; to lower it: {0}", {latency.fix}));
}

}  // namespace

std::string FormatDiagnosisLine(const PortDiagnosis& d) {
    std::string path = d.resolved;
    if (!d.device.empty() && d.device != d.resolved) path += " -> " + d.device;
    const std::string where = !path.empty() && path != d.name ? " (" + path + ")" : std::string();
    if (d.error == 0) return TrFormat("Pelidrome: \"{0}\"{1}: can be opened", {d.name, where}) + LatencyText(d.latency);
    std::string line = TrFormat("Pelidrome: cannot open \"{0}\"{1}: {2}",
                                {d.name, where, d.reason.empty() ? TrFormat("error {0}", {std::to_string(d.error)})
                                                                 : d.reason});
    if (!d.holders.empty()) line += TrFormat("; held by {0}", {Holders(d.holders)});
    if (d.busy && d.holders.empty() && !d.holdersKnown) line += Tr("; held by another program");
    if (!d.exists)
        line += d.available.empty() ? std::string(Tr("; no serial ports found"))
                                    : TrFormat("; ports here: {0}", {Joined(d.available)});
    if (!d.fix.empty()) line += TrFormat("; fix: {0}", {d.fix});
    return line + LatencyText(d.latency);
}

PortDiagnosis ReportOpenFailure(std::string_view name, int openError) {
    PortDiagnosis d = DiagnosePort(name, openError);
    WriteDiagnosticLine(FormatDiagnosisLine(d));
    return d;
}
