#include "board/network_ports.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "board/port/file_path.h"
#include "board/port/net_line.h"
#include "board/port_discovery.h"
#include "board/wire/com_name.h"
#include "res/translation.h"

namespace {

std::vector<std::string> Lines(const std::string& file) {
    std::vector<std::string> lines;
    std::ifstream in(FilePath(file));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::optional<NetPortMapping> Parse(const std::string& line) {
    std::istringstream in(line.substr(0, line.find('#')));
    NetPortMapping m;
    std::string extra;
    if (!(in >> m.name >> m.url) || (in >> extra)) return std::nullopt;
    if (ComPortNumber(m.name) == 0 || !ParseNetPortName(m.url)) return std::nullopt;
    return m;
}

// Writes the lines beside the file and renames them into place, so a reader
// never sees half a file.
bool Write(const std::string& file, const std::vector<std::string>& lines, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(FilePath(file).parent_path(), ec);
    const std::string tmp = file + ".new";
    {
        std::ofstream out(FilePath(tmp), std::ios::trunc);
        for (const std::string& l : lines) out << l << '\n';
        out.flush();
        if (!out) {
            *error = TrFormat("cannot write {0}: {1}", {tmp, std::strerror(errno)});
            return false;
        }
    }
    std::filesystem::rename(FilePath(tmp), FilePath(file), ec);
    if (ec) {
        *error = TrFormat("cannot write {0}: {1}", {file, ec.message()});
        return false;
    }
    return true;
}

// The file's lines without name's mapping.
std::vector<std::string> Without(const std::string& file, const std::string& name, bool* found) {
    std::vector<std::string> kept;
    *found = false;
    for (const std::string& line : Lines(file)) {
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

bool IsNetworkPortUrl(std::string_view name) { return ParseNetPortName(name).has_value(); }

std::vector<NetPortMapping> ReadNetPortNames(const std::string& file) {
    std::vector<NetPortMapping> mappings;
    if (file.empty()) return mappings;
    for (const std::string& line : Lines(file))
        if (const auto m = Parse(line)) mappings.push_back(*m);
    return mappings;
}

std::vector<NetPortMapping> ReadNetPortNames() { return ReadNetPortNames(NetPortNamesFile()); }

std::string NetPortTarget(std::string_view name) {
    if (ComPortNumber(name) == 0) return std::string(name);
    std::string target(name);
    for (const NetPortMapping& m : ReadNetPortNames())
        if (m.name == name) target = m.url;  // the last line for a name counts
    return target;
}

bool MapNetPort(const std::string& name, const std::string& url, std::string* error) {
    const std::string file = NetPortNamesFile();
    if (file.empty()) {
        *error = Tr("no configuration directory (HOME is not set)");
        return false;
    }
    bool found = false;
    std::vector<std::string> lines = Without(file, name, &found);
    if (lines.empty()) lines.push_back(Tr("# Pelidrome's network port names: COMn URL, one a line"));
    lines.push_back(name + " " + url);
    return Write(file, lines, error);
}

bool UnmapNetPort(const std::string& name, std::string* error) {
    const std::string file = NetPortNamesFile();
    bool found = false;
    const std::vector<std::string> lines = file.empty() ? std::vector<std::string>{} : Without(file, name, &found);
    if (!found) {
        *error = TrFormat("{0} is not mapped to a network port", {name});
        return false;
    }
    return Write(file, lines, error);
}

void AddMappedNetPorts(std::vector<DiscoveredPort>& found) {
    std::vector<DiscoveredPort> mapped;
    for (const NetPortMapping& m : ReadNetPortNames()) {
        if (ComPortNumber(m.name) < 10) continue;
        std::erase_if(mapped, [&](const DiscoveredPort& p) { return p.name == m.name; });
        mapped.push_back({m.name, m.name + " (" + m.url + ")", m.url});
    }
    std::erase_if(found, [&](const DiscoveredPort& p) {
        return std::any_of(mapped.begin(), mapped.end(), [&](const DiscoveredPort& q) { return q.name == p.name; });
    });
    found.insert(found.begin(), mapped.begin(), mapped.end());
}
