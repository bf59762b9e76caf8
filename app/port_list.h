#pragma once
// The port list: the template's COM1-COM9 first, then the ports this system
// has, looked up again every time the list opens. Each entry carries the
// name OpenBoardPort is given; an entry's text is only what the user reads.
#include <cstddef>
#include <functional>
#include <vector>

#include <wx/string.h>

#include "board/port_discovery.h"

class wxChoice;

// Where the entries after COM9 come from: DiscoverPorts, unless replaced
// (a test rig has no adapters of its own). An empty function restores it.
using PortDiscovery = std::function<std::vector<DiscoveredPort>()>;
void SetPortDiscovery(PortDiscovery discovery);

// The further COMn names the user mapped to network ports that the list
// shows, the lowest first: a drop-down list of hundreds is no way to choose.
// pelidromectl reaches the rest by name, and ports lists them all.
inline constexpr std::size_t kMappedPortsShown = 64;

// Fills the list and has it refreshed whenever it opens.
void InstallPortList(wxChoice& list);

// Looks the system's ports up again; the chosen entry stays chosen, and
// stays in the list even when its device has gone. True when the list changed.
bool RefreshPortList(wxChoice& list);

// The port name of the chosen entry; "" when none is chosen.
wxString ChosenPortName(const wxChoice& list);

// Chooses the entry of that port name, else the first whose text begins
// with name (case-insensitive); none matching leaves the choice as it is.
void ChoosePort(wxChoice& list, const wxString& name);
