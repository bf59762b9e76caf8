/*
 * Settles in two steps what goes back for a received byte. Decide turns the byte's index, the
 * scripted faults and the standing mode into a ByteAction; Carry applies that action to the
 * firmware model and collects the reply bytes. Decide also moves state on, namely the lasting
 * silence and the re-send toggle, so it needs one call per received byte, in order of arrival.
 */
#include "sim/fault_plan.h"

#include <algorithm>

#include "board/wire/wire_contract.h"

namespace sim {
namespace {

ByteAction::Reply ScriptedReply(const Fault& f) {
    using R = ByteAction::Reply;
    switch (f.kind) {
        case Fault::Kind::Silence: return R::None;
        case Fault::Kind::Reject: return R::Reject;
        case Fault::Kind::Repeat: return R::Repeat;
        case Fault::Kind::Garbage: return R::Garbage;
        case Fault::Kind::ShortAdc: return R::ShortAdc;
        case Fault::Kind::HangUp: return R::HangUp;
        // Decide never picks these two as the deciding fault; they only add to a byte that is
        // otherwise handled as usual.
        case Fault::Kind::LateReply:
        case Fault::Kind::Unasked: break;
    }
    return R::Execute;
}

}  // namespace

void FaultPlan::Clear() {
    faults_.clear();
    silenced_ = false;
}

void FaultPlan::SetMode(Mode mode) {
    mode_ = mode;
    repeatAsked_ = false;
}

ByteAction FaultPlan::Decide(std::size_t index) {
    ByteAction a;
    const Fault* decider = nullptr;
    for (const Fault& f : faults_) {
        // A repeat at byte 5 with count 3 covers bytes 5, 6 and 7. A count below 1 is taken as 1.
        const std::size_t span = f.kind == Fault::Kind::Repeat ? static_cast<std::size_t>(std::max(f.count, 1)) : 1;
        if (index < f.atByte || index >= f.atByte + span) continue;
        if (f.kind == Fault::Kind::LateReply)
            a.late += f.delay;
        else if (f.kind == Fault::Kind::Unasked)
            a.unasked.insert(a.unasked.end(), f.bytes.begin(), f.bytes.end());
        else if (decider == nullptr)
            decider = &f;
    }
    // Tested before the silence, so a scripted hang-up still closes a line that has already gone
    // silent.
    if (decider != nullptr && decider->kind == Fault::Kind::HangUp) {
        a.reply = ByteAction::Reply::HangUp;
        return a;
    }
    if (decider != nullptr && decider->kind == Fault::Kind::Silence) silenced_ = true;

    if (silenced_) {
        a.reply = ByteAction::Reply::None;
    } else if (decider != nullptr) {
        a.reply = ScriptedReply(*decider);
        a.garbage = decider->value;
    } else {
        switch (mode_) {
            case Mode::Normal: break;
            case Mode::Silent: a.reply = ByteAction::Reply::None; break;
            case Mode::RejectAll: a.reply = ByteAction::Reply::Reject; break;
            case Mode::RepeatOnce:
                // Every byte is asked for once more; the re-send is taken.
                repeatAsked_ = !repeatAsked_;
                // The first byte sets the flag and is refused, the next clears it and executes.
                // Bytes settled by a fault or a silence don't reach this toggle.
                if (repeatAsked_) a.reply = ByteAction::Reply::Repeat;
                break;
        }
    }
    return a;
}

std::vector<std::uint8_t> Carry(const ByteAction& action, std::uint8_t byte, DeviceModel& model) {
    using R = ByteAction::Reply;
    std::vector<std::uint8_t> reply;
    switch (action.reply) {
        case R::HangUp: return {};
        case R::Execute: reply = model.Feed(byte); break;
        case R::Reject:
            reply = {ACK_REJECTED};
            model.Abandon();
            break;
        // The model is left untouched, so a command waiting for its operand is still waiting when
        // the byte is sent again.
        case R::Repeat: reply = {ACK_REPEAT}; break;
        case R::Garbage:
            reply = {action.garbage};
            model.Abandon();
            break;
        case R::ShortAdc: {
            // Has to be asked before Feed, which takes the operand and so ends the waiting.
            const bool adc = model.AwaitingAdcChannel();
            reply = model.Feed(byte);
            if (adc) reply.resize(2);
            break;
        }
        case R::None: break;
    }
    reply.insert(reply.end(), action.unasked.begin(), action.unasked.end());
    return reply;
}

}  // namespace sim
