#pragma once
// What the ports command finds out about one port name. One implementation
// per platform.
#include <string>

#include "board/port/port_diagnosis.h"

struct PortFacts {
    enum class Kind { Free, Missing, NoAccess, Busy, NotSerial, Failed };
    Kind kind = Kind::Failed;  // what a trial open (closed again at once) said
    PortDiagnosis diagnosis;   // with that open's error, 0 when it opened
};

// Looks at the port and tries to open it without configuring the line.
PortFacts LookAtPort(const std::string& name);
