/*
 * Lists the registry's serial ports outside COM1-COM9, in SerialCommPorts' order, before
 * AddMappedNetPorts gets the list.
 */
#include "board/port_discovery.h"
#include "board/port/net_line.h"
#include "board/port/port_names_win32.h"

std::vector<DiscoveredPort> DiscoverPorts() {
    std::vector<DiscoveredPort> ports;
    for (const SerialCommEntry& entry : SerialCommPorts()) {
        const int n = ComPortNumber(entry.port);
        if (n >= 1 && n <= 9) continue;  // the list has them already
        // "\Device\Serial2" gives "Serial2"; the full name is still kept in the entry's last
        // field.
        const std::string device = entry.device.substr(entry.device.rfind('\\') + 1);
        ports.push_back({entry.port, device.empty() ? entry.port : entry.port + " (" + device + ")", entry.device});
    }
    AddMappedNetPorts(ports);
    return ports;
}
