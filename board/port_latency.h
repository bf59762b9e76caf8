#pragma once
// How long a port's driver may hold a short reply, as far as the system
// shows it, and how to lower it. Every exchange of the protocol is one byte
// out and one back, so a reply held 16 ms (an FTDI adapter's default latency
// timer) makes a full LCD update take some 2.7 s instead of 0.1 s. No UI.
#include <string>

struct PortLatency {
    std::string text;  // what was seen and what it costs, "" when nothing
    std::string fix;   // how to lower it, "" when it is as low as it goes
};

// Linux: the FTDI driver's latency_timer and a 16550's rx_trig_bytes for the
// device node (links followed), read from sysfsRoot. Windows: the FTDI
// driver's LatencyTimer for the COM name, from the driver's devices under
// HKEY_LOCAL_MACHINE\<enumKey>.
PortLatency LookAtLatency(const std::string& device);
PortLatency LookAtLatency(const std::string& device, const std::string& root);

// What holding every reply ms milliseconds costs a full LCD update at
// 38400 bit/s, in words: "a full LCD update takes about 2.7 s (...)".
std::string LatencyCostText(double ms);

// A 16550's character time-out at 38400 bit/s: four characters.
double CharacterTimeoutMs();
