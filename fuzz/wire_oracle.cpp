/*
 * Replays a log of port events against the steps an operation should have taken, and works out the
 * result and sample that operation had to return. Judge hands each step to a Walker, whose cursor
 * moves forward through the log and never back, and ends at the first step that returns false.
 * Such a step either found a protocol violation, which goes into the verdict's text, or met a
 * failure the log itself records, which sets the result code. Events left over after the walk
 * count as a violation too. LcdSteps and ExpectedOutputByte produce the expected side.
 */
#include "wire_oracle.h"

namespace oracle {

namespace {

using memport::Event;

constexpr int kIoError = -1, kNoReply = -2, kRejected = -3;  // a Verdict starts as 0, success

// A step method returns false for a violation and for a recorded failure alike; stopped is set
// only for the latter. The log is held by reference and must outlive the walker.
class Walker {
public:
    explicit Walker(const std::vector<Event>& log) : log_(log) {}

    // Every byte is preceded by one discard of stale input, then goes out
    // once, or once more right after a repeat request.
    bool SendOne(std::uint8_t value, Verdict& v) {
        // Taken outside the loop, so a second discard between a repeat request and the re-send is
        // a violation.
        if (!Take(Event::Kind::Discard, v, "discard before a first send")) return false;
        for (int sends = 1;; ++sends) {
            const Event* w = Take(Event::Kind::Write, v, "write of the byte");
            if (w == nullptr) return false;
            // Checked before the failure flag: writing the wrong byte is a violation even when
            // that write failed.
            if (w->byte != value) return Violate(v, "wrote " + Hex(w->byte) + ", expected " + Hex(value));
            if (w->failed) return Stop(v, kIoError);
            const Event* r = Take(Event::Kind::Read, v, "read of the reply");
            if (r == nullptr) return false;
            if (r->requested != 1) return Violate(v, "reply read must ask for 1 byte");
            if (r->failed) return Stop(v, kIoError);
            if (r->data.size() != 1) return Stop(v, kNoReply);
            switch (r->data[0]) {
                case 0xFA: return true;
                case 0xF1: return Stop(v, kRejected);
                case 0xFE:
                    // FE then FA is two writes and success; FE twice ends with kNoReply, and a
                    // third write would then be left over in the log.
                    if (sends == 2) return Stop(v, kNoReply);
                    continue;
                default: return Stop(v, kNoReply);
            }
        }
    }

    bool FetchLine(std::uint8_t line, Verdict& v) {
        const Event* e = Take(Event::Kind::LineFetched, v, "fetch of an LCD line");
        if (e == nullptr) return false;
        if (e->byte != line) return Violate(v, "fetched the wrong line");
        return true;
    }

    bool AdcData(Verdict& v) {
        const Event* r = Take(Event::Kind::Read, v, "read of the two data bytes");
        if (r == nullptr) return false;
        if (r->requested != 2) return Violate(v, "data read must ask for 2 bytes");
        if (r->failed) return Stop(v, kIoError);
        if (r->data.size() < 2) return Stop(v, kNoReply);
        // Low byte first: 0x34, 0x02 gives 0x0234, or 564. A short or failed read returns earlier
        // and leaves sample unset.
        v.sample = r->data[0] | (std::uint32_t{r->data[1]} << 8);
        return true;
    }

    bool NextIs(Event::Kind kind) const { return next_ < log_.size() && log_[next_].kind == kind; }
    bool AtEnd() const { return next_ == log_.size(); }
    bool stopped = false;

private:
    const Event* Take(Event::Kind kind, Verdict& v, const char* what) {
        // On a mismatch the cursor stays put, so the message gives the zero-based index of the
        // offending event.
        if (next_ >= log_.size() || log_[next_].kind != kind) {
            Violate(v, std::string("expected ") + what + " at event " + std::to_string(next_));
            return nullptr;
        }
        return &log_[next_++];
    }
    bool Stop(Verdict& v, int result) {
        v.result = result;
        stopped = true;
        return false;
    }
    static bool Violate(Verdict& v, std::string text) {
        // The first violation is kept, as later ones may only follow from it.
        if (v.violation.empty()) v.violation = std::move(text);
        return false;
    }
    static std::string Hex(std::uint8_t b) {
        static const char digits[] = "0123456789ABCDEF";
        return std::string("0x") + digits[b >> 4] + digits[b & 15];
    }

    const std::vector<Event>& log_;
    std::size_t next_ = 0;
};

}  // namespace

Verdict Judge(const std::vector<Event>& log, const std::vector<Step>& steps) {
    Verdict v;
    Walker walk(log);
    bool going = true;
    bool fetchedEarly = false;
    for (const Step& step : steps) {
        switch (step.kind) {
            case Step::Kind::Byte: going = walk.SendOne(step.value, v); break;
            case Step::Kind::FetchLine: going = walk.FetchLine(step.value, v); break;
            case Step::Kind::FetchLineEarly:
                // Finding no fetch here is no violation; the flag makes the later FetchLineLate
                // step demand it instead.
                fetchedEarly = walk.NextIs(Event::Kind::LineFetched);
                if (fetchedEarly) going = walk.FetchLine(step.value, v);
                break;
            case Step::Kind::FetchLineLate:
                if (!fetchedEarly) going = walk.FetchLine(step.value, v);
                break;
            case Step::Kind::AdcData: going = walk.AdcData(v); break;
        }
        if (!going) break;
    }
    // Also runs after a recorded failure, so a verdict can carry both a result code and a
    // violation.
    if (v.violation.empty() && !walk.AtEnd()) {
        v.violation = walk.stopped ? "port used after the failure" : "port used after the last step";
    }
    return v;
}

std::vector<Step> LcdSteps(const std::string& line1, const std::string& line2, bool fetched) {
    std::vector<Step> steps{Byte(0xD5), Byte(0xD7), Byte(0x0E)};
    const auto addChars = [&](const std::string& text) {
        // Characters past the 40th are not expected on the wire. "Hi" becomes D9 48 D9 69, and an
        // empty text adds no steps.
        for (std::size_t i = 0; i < text.size() && i < 40; ++i) {
            steps.push_back(Byte(0xD9));
            steps.push_back(Byte(static_cast<std::uint8_t>(text[i])));
        }
    };
    if (fetched) steps.push_back({Step::Kind::FetchLine, 0});
    addChars(line1);
    // Line 2 is fetched once line 1 is out, before or after its address.
    if (fetched) steps.push_back({Step::Kind::FetchLineEarly, 1});
    steps.push_back(Byte(0xD7));
    steps.push_back(Byte(0xC0));
    if (fetched) steps.push_back({Step::Kind::FetchLineLate, 1});
    addChars(line2);
    return steps;
}

std::uint8_t ExpectedOutputByte(const bool checked[4]) {
    // PO4..PO7 are bits 4..7; a clear box leaves its bit high.
    std::uint8_t value = 0;
    for (int pin = 0; pin < 4; ++pin) {
        // With only the first and last boxes checked, bits 5 and 6 are set and the value is 0x60;
        // with none checked it is 0xF0. Bits 0 to 3 stay 0.
        if (!checked[pin]) value = static_cast<std::uint8_t>(value | (0x10 << pin));
    }
    return value;
}

}  // namespace oracle
