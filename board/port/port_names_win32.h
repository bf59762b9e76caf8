#pragma once
// How the program's port names reach the system on Windows, and the
// system's list of serial devices (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM).
#include "board/port/port_layer.h"

#include <string>
#include <string_view>
#include <vector>

#include "board/wire/com_name.h"

// COM1-COM9 go to CreateFileA as they are; COM10 and above exist only in
// the device namespace ("\\.\COM10"). Anything else is left unchanged.
std::string Win32PortPath(std::string_view name);

struct SerialCommEntry {
    std::string port;    // "COM10"
    std::string device;  // the driver's device, "\Device\Serial0"
};

// In COM-number order; names that are not COMn come last, in name order.
std::vector<SerialCommEntry> SerialCommPorts();
