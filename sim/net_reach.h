#pragma once
// How the dialog reaches a board served over the network: its port list
// offers COMn names, not URLs, so the user gives a name the URL with
// pelidromectl first.
#include <string>

namespace sim {

struct NetReach {
    std::string name;     // "COM2"
    std::string command;  // "pelidromectl ports map COM2 rfc2217://127.0.0.1:7000"
};

// The name: the first of COM2 to COM9 the port directory has no entry for
// (the mapping would hide a board or adapter there; COM1 stays the default
// serial port), COM2 when every one has.
NetReach HowToReach(const std::string& url);

// The lines the board prints at start: the command on a line of its own.
std::string ReachText(const NetReach& reach);

}  // namespace sim
