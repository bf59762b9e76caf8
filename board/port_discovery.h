#pragma once
// The serial ports this system has beyond COM1-COM9, for the port list and
// for naming what exists when a port is missing. Looked up afresh on every
// call, so an adapter plugged in later is found.
#include <string>
#include <vector>

struct DiscoveredPort {
    std::string name;   // what OpenBoardPort is given
    std::string label;  // what the list shows: stable, and telling two adapters apart
    std::string device;  // where name leads (a COMn's device); "" when name is the device
};

// In list order: further COMn entries (COM10 and up), then devices.
std::vector<DiscoveredPort> DiscoverPorts();
