/*
 * Turns a finished PortDiagnosis into one line of text for the diagnostic output.
 * DiagnosisSentence builds it from the name, the path behind it, the reason, the holders, the
 * ports present and the fix, leaving out what is empty. ReportOpenFailure is the whole path in one
 * call: diagnose, write the line, and hand the diagnosis back for further use.
 */
#include "board/port_diagnosis.h"

#include "res/translation.h"

namespace {

std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : Tr(", ")) + item;
    return text;
}

// Brings its own leading "; ", so it can be added to a sentence as it is; empty when there is
// nothing to say.
std::string LatencyText(const PortLatency& latency) {
    if (latency.text.empty()) return {};
    return "; " + latency.text + (latency.fix.empty() ? std::string() : TrFormat("; to lower it: {0}", {latency.fix}));
}

}  // namespace

// With 5 holders and most at 3, three are named and " and 2 more" follows.
std::string HoldersText(const std::vector<PortHolder>& holders, std::size_t most) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < holders.size() && i < most; ++i)
        names.push_back(TrFormat("{0} (pid {1})", {holders[i].program, std::to_string(holders[i].pid)}));
    std::string text = Joined(names);
    if (holders.size() > most) text += TrFormat(" and {0} more", {std::to_string(holders.size() - most)});
    return text;
}

std::string DiagnosisSentence(const PortDiagnosis& d) {
    std::string path = d.resolved;
    // The device is added where it differs from the path: COM3 at /x/COM3 linked to /dev/ttyUSB0
    // gives (/x/COM3 -> /dev/ttyUSB0). A name that is its own path gets no brackets.
    if (!d.device.empty() && d.device != d.resolved) path += " -> " + d.device;
    const std::string where = !path.empty() && path != d.name ? " (" + path + ")" : std::string();
    if (d.error == 0) return TrFormat("\"{0}\"{1}: can be opened", {d.name, where}) + LatencyText(d.latency);
    std::string line = TrFormat("cannot open \"{0}\"{1}: {2}",
                                {d.name, where, d.reason.empty() ? TrFormat("error {0}", {std::to_string(d.error)})
                                                                 : d.reason});
    if (!d.holders.empty()) line += TrFormat("; held by {0}", {HoldersText(d.holders)});
    // Said when the search for holders was incomplete; after a complete one the fix explains why
    // no name is given.
    if (d.busy && d.holders.empty() && !d.holdersKnown) line += Tr("; held by another program");
    if (!d.exists)
        line += d.available.empty() ? std::string(Tr("; no serial ports found"))
                                    : TrFormat("; ports here: {0}", {Joined(d.available)});
    if (!d.fix.empty()) line += TrFormat("; fix: {0}", {d.fix});
    // How long the line holds a reply matters once it opens, not to why it did not.
    return line;
}

std::string FormatDiagnosisLine(const PortDiagnosis& d) { return "Pelidrome: " + DiagnosisSentence(d); }

PortDiagnosis ReportOpenFailure(std::string_view name, int openError) {
    PortDiagnosis d = DiagnosePort(name, openError);
    WriteDiagnosticLine(FormatDiagnosisLine(d));
    return d;
}
