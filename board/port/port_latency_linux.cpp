// Latency on Linux: what sysfs shows of the FTDI driver's latency timer and
// of a 16550's receive trigger level.
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "board/port_latency.h"
#include "res/translation.h"
#include "board/wire/file_links.h"

namespace {

// The number in a one-value sysfs file, or -1.
int ReadNumber(const std::string& path) {
    std::ifstream in(path);
    int value = -1;
    // A file that is missing or unreadable fails here just as one without a number does, so
    // callers test only for a negative result.
    if (!(in >> value)) return -1;
    return value;
}

// sysfs is keyed by the kernel's name, so a by-id link has to be resolved first: one leading to
// /dev/ttyUSB0 gives "ttyUSB0". A device that can't be resolved falls back on the last part of its
// own path.
std::string NodeName(const std::string& device) {
    std::string path = RealPath(device);
    if (path.empty()) path = device;
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

PortLatency LookAtLatency(const std::string& device) { return LookAtLatency(device, "/sys"); }

// Looks for a USB adapter's latency timer first and for a UART's receive trigger only when there
// is none. With neither, the result stays empty. root replaces /sys for reading only: the commands
// in the fix text name /sys itself.
PortLatency LookAtLatency(const std::string& device, const std::string& root) {
    const std::string name = NodeName(device);
    // An empty name would leave a gap in the paths below and ask about no device at all.
    if (name.empty()) return {};
    PortLatency latency;
    // Kept without root because the fix text puts its own /sys in front.
    const std::string timer = "/bus/usb-serial/devices/" + name + "/latency_timer";
    if (const int ms = ReadNumber(root + timer); ms >= 0) {
        latency.text = TrFormat("latency timer {0} ms", {std::to_string(ms)});
        // At 0 or 1 ms the text states the value alone, with no cost and no fix.
        if (ms > 1) {
            // Pelidrome asks the driver for low latency while it has the port;
            // other programs, and a driver that refuses, get the timer.
            latency.text += TrFormat(": every reply waits for it, {0}; Pelidrome asks for 1 ms while it has the port open",
                                     {LatencyCostText(ms)});
            latency.fix = TrFormat("echo 1 | sudo tee /sys{0} for now; for good, a udev rule: ACTION==\"add\", "
                                   "SUBSYSTEM==\"usb-serial\", DRIVER==\"ftdi_sio\", ATTR{latency_timer}=\"1\" (README, "
                                   "Real hardware)",
                                   {timer});
        }
        return latency;
    }
    const std::string trigger = "/class/tty/" + name + "/rx_trig_bytes";
    if (const int bytes = ReadNumber(root + trigger); bytes >= 0) {
        latency.text = bytes == 1 ? std::string(Tr("receive trigger 1 byte"))
                                  : TrFormat("receive trigger {0} bytes", {std::to_string(bytes)});
        // With a trigger of 1 a single byte is reported at once. With 8, say, a one-byte reply
        // stays below the trigger and is delivered only by the time-out, so that is the delay
        // whose cost is shown.
        if (bytes > 1) {
            char timeout[32];
            std::snprintf(timeout, sizeof timeout, "%.1f ms", CharacterTimeoutMs());
            latency.text += TrFormat(": a one-byte reply waits the UART's character time-out, four characters ({0} at "
                                     "38400 bit/s): {1}",
                                     {timeout, LatencyCostText(CharacterTimeoutMs())});
            latency.fix = TrFormat("echo 1 | sudo tee /sys{0} for now; for good, a udev rule: ACTION==\"add\", "
                                   "SUBSYSTEM==\"tty\", KERNEL==\"{1}\", ATTR{rx_trig_bytes}=\"1\" (README, Real "
                                   "hardware)",
                                   {trigger, name});
        }
    }
    return latency;
}
