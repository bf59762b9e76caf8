#pragma once
// Which processes have a device open, as far as this user may look, within
// a time budget: the answer is shown every time an open fails.
#include "board/port/port_layer.h"

#include <chrono>
#include <string>
#include <vector>

#include "board/port_diagnosis.h"

struct ProcessScan {
    std::vector<PortHolder> holders;   // processes with device open
    bool complete = true;              // false: the budget ran out before every process was seen
    bool modemManagerRunning = false;  // it probes new adapters and holds them meanwhile
};

constexpr std::chrono::milliseconds kHolderSearchBudget{100};

// device is the node's path with links resolved (what /proc/<pid>/fd links name).
ProcessScan ScanProcesses(const std::string& device, std::chrono::milliseconds budget = kHolderSearchBudget);

// True when a process holds a flock() on the node (as the program's own open
// takes one): what /proc/locks tells without opening the device.
bool DeviceLocked(const std::string& device);
