#pragma once
// Which processes have a device open, as far as this user may look.
#include <string>
#include <vector>

#include "board/port/port_diagnosis.h"

struct ProcessScan {
    std::vector<PortHolder> holders;   // processes with device open
    bool modemManagerRunning = false;  // it probes new adapters and holds them meanwhile
};

ProcessScan ScanProcesses(const std::string& device);
