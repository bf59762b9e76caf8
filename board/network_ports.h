#pragma once
// The user's own port names for network ports ("COM5" meaning
// "rfc2217://lab-pi:7000"), kept in a file of lines "COMn URL" that may be
// edited by hand ('#' starts a comment). Read afresh on every call, and only
// when it is a regular file of at most 1 MiB, the user's own and closed to
// others' changes; changed whole, under a lock.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// True for a well-formed network port name: rfc2217://HOST:PORT or
// socket://HOST:PORT (an IPv6 HOST in brackets, PORT from 1 to 65535).
bool IsNetworkPortUrl(std::string_view name);

// A host name as a message box or a tooltip shows it: one longer than
// kShownHostMax characters keeps its start and its end around an ellipsis,
// so that the text fits on the screen. Logs and pelidromectl ports show it whole.
inline constexpr std::size_t kShownHostMax = 40;
std::string ShownHost(std::string_view host);
// A network port URL with its host so shortened; anything else as it is.
std::string ShownNetPortUrl(std::string_view url);

struct NetPortMapping {
    std::string name;  // COMn
    std::string url;
};

// Where the file is: $XDG_CONFIG_HOME/pelidrome/ports (~/.config/...) on
// POSIX, %APPDATA%\Pelidrome\ports.txt on Windows. "" when neither is known.
std::string NetPortNamesFile();

// The file's mappings, in its order; lines that are no "COMn URL" are
// skipped. A file not to be trusted is not read: *problem says why ("" when
// it was read or is absent).
std::vector<NetPortMapping> ReadNetPortNames(const std::string& file, std::string* problem = nullptr);
std::vector<NetPortMapping> ReadNetPortNames(std::string* problem = nullptr);

// What a port name is opened as: the URL a COMn is mapped to, else name.
// One reading of the file; pass the result on rather than asking again.
std::string NetPortTarget(std::string_view name, std::string* problem = nullptr);

// Maps (replacing an earlier mapping) or unmaps a COMn, keeping the rest of
// the file, comments included. False with the reason in *error.
bool MapNetPort(const std::string& name, const std::string& url, std::string* error);
bool UnmapNetPort(const std::string& name, std::string* error);

