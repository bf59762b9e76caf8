#include "board/port/port_diagnosis.h"

namespace {

std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

std::string Holders(const std::vector<PortHolder>& holders) {
    std::vector<std::string> names;
    for (const PortHolder& h : holders) names.push_back(h.program + " (pid " + std::to_string(h.pid) + ")");
    return Joined(names);
}

std::string LatencyText(const PortLatency& latency) {
    if (latency.text.empty()) return {};
    return "; " + latency.text + (latency.fix.empty() ? "" : "; to lower it: " + latency.fix);
}

}  // namespace

std::string FormatDiagnosisLine(const PortDiagnosis& d) {
    std::string line = d.error != 0 ? "Pelidrome: cannot open \"" + d.name + "\"" : "Pelidrome: \"" + d.name + "\"";
    std::string path = d.resolved;
    if (!d.device.empty() && d.device != d.resolved) path += " -> " + d.device;
    if (!path.empty() && path != d.name) line += " (" + path + ")";
    if (d.error == 0) return line + ": can be opened" + LatencyText(d.latency);
    line += ": " + (d.reason.empty() ? "error " + std::to_string(d.error) : d.reason);
    if (!d.holders.empty()) line += "; held by " + Holders(d.holders);
    if (!d.exists) line += d.available.empty() ? "; no serial ports found" : "; ports here: " + Joined(d.available);
    if (!d.fix.empty()) line += "; fix: " + d.fix;
    return line + LatencyText(d.latency);
}

void ReportOpenFailure(std::string_view name, int openError) {
    WriteDiagnosticLine(FormatDiagnosisLine(DiagnosePort(name, openError)));
}
