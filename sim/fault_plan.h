#pragma once
// What the board does with each byte it receives, given the scripted faults
// and the standing mode. No I/O and no time: the virtual board sends what
// this decides, when the wire pacing says.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/device_model.h"
#include "sim/device_types.h"

namespace sim {

struct ByteAction {
    enum class Reply {
        Execute,   // the firmware takes the byte and answers
        Reject,    // 0xF1; the byte and any command awaiting it are dropped
        Repeat,    // 0xFE; the byte is dropped, the command still waits
        Garbage,   // `garbage` instead of an acknowledgement; as Reject otherwise
        ShortAdc,  // executed, but an ADC reading loses its high byte
        None,      // no reply, the byte is not executed
        HangUp,    // the line is closed instead
    };
    Reply reply = Reply::Execute;
    std::uint8_t garbage = 0;
    std::chrono::milliseconds late{0};  // the reply is held this much longer
    std::vector<std::uint8_t> unasked;  // sent after the reply, even when there is none
};

class FaultPlan {
public:
    void Add(const Fault& fault) { faults_.push_back(fault); }
    void Clear();  // the faults, and the silence one of them began
    void SetMode(Mode mode);
    // A fresh line: a re-send asked for on the old one is not awaited.
    void Restart() { repeatAsked_ = false; }

    // Decides for the byte with this index. Of the faults at the index, the
    // first added other than late and unasked decides, before the mode;
    // all late and unasked ones add up. A silence sticks until Clear.
    ByteAction Decide(std::size_t index);

private:
    std::vector<Fault> faults_;
    bool silenced_ = false;
    Mode mode_ = Mode::Normal;
    bool repeatAsked_ = false;
};

// Carries out the action on the firmware: what goes back to the program for
// this byte, unasked bytes included. Empty for HangUp.
std::vector<std::uint8_t> Carry(const ByteAction& action, std::uint8_t byte, DeviceModel& model);

}  // namespace sim
