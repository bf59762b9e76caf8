#pragma once
// pelidrome-board's command line: what it asks of the virtual board, its
// window or headless run, and the usage text.
#include <optional>
#include <string>
#include <vector>

#include "sim/device_model.h"
#include "sim/fault_spec.h"
#include "sim/net_server.h"
#include "sim/view/geometry.h"
#include "sim/virtual_board.h"

namespace sim {

struct BoardArgs {
    int port = 0;
    sim::VirtualBoard::Options options;
    bool trace = false;
    std::vector<sim::Fault> faults;
    sim::Mode mode = sim::Mode::Normal;
    bool headless = false;
    std::optional<sim::WindowGeometry> geometry;
    std::optional<sim::ListenAddress> listen;  // served over TCP instead of registered
    bool raw = false;                          // with listen: raw TCP, not RFC 2217
};

// The arguments, or the usage text and exit status 2 on a bad one (exit 0
// after --help or --version).
BoardArgs ParseBoardArgs(int argc, char** argv);

// "the thermistor and the ADC carry -80 to 200 °C only", for refusals.
std::string TemperatureRange();

}  // namespace sim
