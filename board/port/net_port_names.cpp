/*
 * Keeps the user's table of COM names that stand for network port URLs, and shortens long hosts
 * for display. The table is a text file with one "COMn URL" pair a line; it is read afresh for
 * each lookup, with nothing cached, so a change counts from the next call. Mapping and unmapping
 * edit its lines inside ChangePortNamesFile, which supplies the text under its lock, while lines
 * that are no mapping are carried over. If a name occurs more than once, its last line wins, both
 * in the lookup and in the port list.
 */
#include "board/network_ports.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "board/port/net_line.h"
#include "board/port/net_port_file.h"
#include "board/port_discovery.h"
#include "board/wire/com_name.h"
#include "res/translation.h"

namespace {

// Takes both line endings: "a\r\nb" gives "a" and "b", and a last line without a newline still
// counts.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Ends every line with \n, so a file that had \r\n endings loses them at its first change.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + '\n';
    return text;
}

std::optional<NetPortMapping> Parse(const std::string& line) {
    std::istringstream in(line.substr(0, line.find('#')));
    NetPortMapping m;
    std::string extra;
    if (!(in >> m.name >> m.url) || (in >> extra)) return std::nullopt;
    if (ComPortNumber(m.name) == 0 || !ParseNetPortName(m.url)) return std::nullopt;
    return m;
}

// The lines without name's mapping.
std::vector<std::string> Without(const std::string& text, const std::string& name, bool* found) {
    std::vector<std::string> kept;
    *found = false;
    for (const std::string& line : Lines(text)) {
        // Lines that do not parse are kept as they are, so the user's comments and mistyped
        // entries survive a change. Every line for the name is dropped, not just the last.
        const auto m = Parse(line);
        if (m && m->name == name) {
            *found = true;
            continue;
        }
        kept.push_back(line);
    }
    return kept;
}

}  // namespace

// Looks at the text alone: a COMn mapped to a URL gives false here.
bool IsNetworkPortUrl(std::string_view name) { return ParseNetPortName(name).has_value(); }

std::string ShownHost(std::string_view host) {
    // Characters, not bytes: a UTF-8 sequence is never cut.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < host.size(); ++i)
        if ((static_cast<unsigned char>(host[i]) & 0xC0) != 0x80) starts.push_back(i);
    if (starts.size() <= kShownHostMax) return std::string(host);
    // One character goes to the ellipsis and the rest is split evenly. With a maximum of 9 and a
    // host of 12 characters, keep is 4: the first four, the ellipsis and the last four.
    const std::size_t keep = (kShownHostMax - 1) / 2;
    return std::string(host.substr(0, starts[keep])) + "\xE2\x80\xA6" + std::string(host.substr(starts[starts.size() - keep]));
}

std::string ShownNetPortUrl(std::string_view url) {
    const auto n = ParseNetPortName(url);
    // A cheap first test in bytes: a host has at least as many bytes as characters, so one that
    // passes here needs no cut. ShownHost counts characters and may still return a longer one
    // whole.
    if (!n || n->host.size() <= kShownHostMax) return std::string(url);
    // The parsed host has lost its IPv6 brackets; they are put back so that the search finds the
    // text as it stands in the URL.
    const std::string host = n->host.find(':') != std::string::npos ? "[" + n->host + "]" : n->host;
    const std::string shown = n->host.find(':') != std::string::npos ? "[" + ShownHost(n->host) + "]" : ShownHost(n->host);
    std::string out(url);
    out.replace(out.find(host), host.size(), shown);
    return out;
}

std::vector<NetPortMapping> ReadNetPortNames(const std::string& file, std::string* problem) {
    std::vector<NetPortMapping> mappings;
    std::string why;
    if (!file.empty()) {
        if (const std::optional<std::string> text = ReadPortNamesText(file, &why)) {
            for (const std::string& line : Lines(*text))
                if (const auto m = Parse(line)) mappings.push_back(*m);
        }
    }
    // Set on every call, to "" when the file was read, is absent or has no path, so a caller never
    // sees an older message.
    if (problem) *problem = why;
    return mappings;
}

std::vector<NetPortMapping> ReadNetPortNames(std::string* problem) {
    return ReadNetPortNames(NetPortNamesFile(), problem);
}

std::string NetPortTarget(std::string_view name, std::string* problem) {
    if (problem) problem->clear();
    // Anything but a COM name is its own target, and the file is not touched for it.
    if (ComPortNumber(name) == 0) return std::string(name);
    std::string target(name);
    for (const NetPortMapping& m : ReadNetPortNames(problem))
        if (m.name == name) target = m.url;  // the last line for a name counts
    return target;
}

bool MapNetPort(const std::string& name, const std::string& url, std::string* error) {
    if (ComPortNumber(name) == 0 || !ParseNetPortName(url)) {
        *error = TrFormat("{0} {1} is no COMn and network port URL", {name, url});
        return false;
    }
    const std::string file = NetPortNamesFile();
    if (file.empty()) {
        *error = Tr("no configuration directory (HOME is not set)");
        return false;
    }
    return ChangePortNamesFile(
        file,
        [&](const std::string& text, std::string*) -> std::optional<std::string> {
            bool found = false;
            // The old mapping is removed and the new one appended, so mapping a name again leaves
            // one line for it.
            std::vector<std::string> lines = Without(text, name, &found);
            // Only when no line is left, as with a new file. Parse takes nothing from it, since it
            // starts with '#'.
            if (lines.empty()) lines.push_back(Tr("# Pelidrome's network port names: COMn URL, one a line"));
            lines.push_back(name + " " + url);
            return Joined(lines);
        },
        error);
}

bool UnmapNetPort(const std::string& name, std::string* error) {
    const std::string file = NetPortNamesFile();
    const auto notMapped = [&] { return TrFormat("{0} is not mapped to a network port", {name}); };
    // Without a file nothing can be mapped, so the answer is the same as for a name not found in
    // it.
    if (file.empty()) {
        *error = notMapped();
        return false;
    }
    return ChangePortNamesFile(
        file,
        [&](const std::string& text, std::string* why) -> std::optional<std::string> {
            bool found = false;
            const std::vector<std::string> lines = Without(text, name, &found);
            if (!found) {
                *why = notMapped();
                // Returning no text leaves the file unwritten; the message reaches the caller's
                // *error as it is.
                return std::nullopt;
            }
            return Joined(lines);
        },
        error);
}

void AddMappedNetPorts(std::vector<DiscoveredPort>& found) {
    // The last line for a name counts; listed in COM order.
    std::map<int, DiscoveredPort> mapped;
    for (const NetPortMapping& m : ReadNetPortNames()) {
        const int number = ComPortNumber(m.name);
        if (number >= 10) mapped[number] = {m.name, m.name + " (" + m.url + ")", m.url};
    }
    // ComPortNumber gives 0 for a name that is no COMn, and mapped holds only numbers from 10 up,
    // so such ports always stay.
    std::erase_if(found, [&](const DiscoveredPort& p) { return mapped.count(ComPortNumber(p.name)) != 0; });
    std::vector<DiscoveredPort> first;
    first.reserve(mapped.size() + found.size());
    for (auto& [number, port] : mapped) first.push_back(std::move(port));
    first.insert(first.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    found = std::move(first);
}
