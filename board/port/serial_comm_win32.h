#pragma once
// The system's list of serial devices (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM).
#include <string>
#include <vector>

struct SerialCommEntry {
    std::string port;    // "COM10"
    std::string device;  // the driver's device, "\Device\Serial0"
};

// In COM-number order; names that are not COMn come last, in name order.
std::vector<SerialCommEntry> SerialCommPorts();

// The n of "COMn", 0 for any other name.
int SerialCommNumber(const std::string& port);
