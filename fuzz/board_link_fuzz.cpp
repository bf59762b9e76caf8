// Fuzz target of the board link over the in-memory port. The input picks an
// operation and its arguments, the board's answers and the failing calls;
// the oracle judges the logged exchange independently of the protocol code.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/board_link.h"
#include "memory_port.h"
#include "wire_oracle.h"

namespace {

// Hands out the fuzz input from front to back. Past the end Byte gives 0 and Bytes a shorter
// string, so even an empty input decodes to a complete case. It holds a pointer and no copy, so
// the data has to outlive it.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    std::uint8_t Byte() { return Empty() ? 0 : data_[pos_++]; }
    std::string Bytes(std::size_t n) {
        std::string s;
        while (n-- > 0 && !Empty()) s.push_back(static_cast<char>(Byte()));
        return s;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// The abort is what makes the fuzzer report the input as a crash.
[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "board-link fuzz: %s\n", what.c_str());
    std::abort();
}

void Require(bool ok, const std::string& what) {
    if (!ok) Fail(what);
}

void CheckTemperature(std::uint16_t sample) {
    const double t = TemperatureFromAdc(sample);
    const std::string at = " (sample " + std::to_string(sample) + ")";
    Require(std::isfinite(t), "temperature not finite" + at);
    // Sample 0 has to give exactly -273.0, and any other sample something above it.
    Require(sample == 0 ? t == -273.0 : t > -273.0, "temperature out of range" + at);
    const std::string text = FormatTemperature(t);
    Require(text.size() >= 4, "temperature text shorter than 4: '" + text + "'" + at);
    double shown = 0;
    // The text is read back as a number: 0.05 is the largest rounding error of one decimal, and
    // the relative term leaves room for floating-point error.
    Require(std::sscanf(text.c_str(), "%lf", &shown) == 1 && std::fabs(shown - t) <= 0.05 + 1e-9 * std::fabs(t),
            "temperature text '" + text + "' is not the value" + at);
}

// 0 means that no call fails. Otherwise the index is one less than the byte, so 1 fails the first
// call and 3 the one with index 2.
std::optional<std::size_t> FailingCall(std::uint8_t b) {
    if (b == 0) return std::nullopt;
    return b - 1u;
}

// Answers per write call: one header byte each, with the short forms for the
// common replies so that long runs of acknowledged bytes are cheap to reach.
memport::Script ReadScript(Input& in) {
    // The script uses up all the input that is left, so an operation's arguments have to be read
    // before it.
    memport::Script script;
    script.failingWrite = FailingCall(in.Byte());
    script.failingRead = FailingCall(in.Byte());
    // Up to three bytes already wait before the first call, like leftovers of an earlier exchange.
    const std::size_t stale = in.Byte() % 4;
    for (const char c : in.Bytes(stale)) script.waiting.push_back(static_cast<std::uint8_t>(c));
    while (!in.Empty()) {
        // Bit 7 holds back the written count, bits 0-1 choose the answer, and bits 2-3 give the
        // length of a free-form one. 0x8B has bit 7 set, choice 3 and length 2: the write reports
        // 0 bytes and the next two input bytes are its answer.
        const std::uint8_t h = in.Byte();
        script.heldBack.push_back((h & 0x80) != 0);
        std::vector<std::uint8_t> answer;
        switch (h & 3) {
            case 0: answer = {ACK_ACCEPTED}; break;
            case 1: answer = {ACK_REPEAT}; break;
            case 2: answer = {ACK_REJECTED}; break;
            case 3:
                for (const char c : in.Bytes((h >> 2) & 3)) answer.push_back(static_cast<std::uint8_t>(c));
                break;
        }
        script.answers.push_back(std::move(answer));
    }
    return script;
}

void RequireAllowedResult(int result) {
    Require(result == BOARD_OK || result == BOARD_IO_ERROR || result == BOARD_NO_REPLY || result == BOARD_REJECTED,
            "result " + std::to_string(result) + " is no BoardResult");
}

// The return value is compared last: a foreign handle or a breach in the log is the more telling
// message, and would often make the result differ too.
void RequireVerdict(const memport::MemoryPort& port, const oracle::Verdict& v, int expected, int got, const char* op) {
    Require(!port.SawForeignHandle(), std::string(op) + ": seam called with another handle");
    Require(v.violation.empty(), std::string(op) + ": " + v.violation);
    Require(got == expected,
            std::string(op) + ": returned " + std::to_string(got) + ", expected " + std::to_string(expected));
}

// The oracle's result is 0 on success while a BOOL is 1, hence the flip. The BOOL is first held to
// exactly 0 or 1, as other nonzero values would also count as true.
void RunBoolOp(const memport::MemoryPort& port, const std::vector<oracle::Step>& steps, BOOL got, const char* op) {
    Require(got == 0 || got == 1, std::string(op) + ": BOOL " + std::to_string(got));
    const oracle::Verdict v = oracle::Judge(port.Log(), steps);
    RequireVerdict(port, v, v.result == 0 ? 1 : 0, got, op);
}

// Hands the verdict back so that the ReadAdc case can compare its sample with the one the oracle
// worked out from the log. The operation itself has already run when the body starts, as its
// result is an argument, so port.Log() is complete here.
oracle::Verdict RunResultOp(const memport::MemoryPort& port, const std::vector<oracle::Step>& steps, BoardResult got,
                            const char* op) {
    RequireAllowedResult(got);
    oracle::Verdict v = oracle::Judge(port.Log(), steps);
    RequireVerdict(port, v, v.result, got, op);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    CheckTemperature(static_cast<std::uint16_t>(in.Byte() | in.Byte() << 8));

    using oracle::Byte;
    const HANDLE handle = memport::MemoryPort::kHandle;
    // Each case reads its arguments, then builds the port from the rest of the input, then runs
    // the operation. The port has to exist before the call, because the seam functions act on the
    // living MemoryPort.
    switch (in.Byte() % 6) {
        case 0: {  // the text overload; lines may hold NULs and exceed 40 bytes
            // The remainder allows lengths from 0 to 63, so lines past 40 bytes do occur.
            const std::string line1 = in.Bytes(in.Byte() % 64);
            const std::string line2 = in.Bytes(in.Byte() % 64);
            memport::MemoryPort port(ReadScript(in));
            const BOOL got = UpdateLcd(handle, std::string_view(line1), std::string_view(line2));
            RunBoolOp(port, oracle::LcdSteps(line1, line2, false), got, "UpdateLcd");
            break;
        }
        case 1: {  // lines fetched on demand, as the dialog does
            const std::string lines[2] = {in.Bytes(in.Byte() % 64), in.Bytes(in.Byte() % 64)};
            memport::MemoryPort port(ReadScript(in));
            const BoardResult r = WriteLcd(handle, [&](int line) {
                // Puts the fetch in the same log as the port calls, so that its place among them
                // can be judged too.
                port.NoteLineFetched(line);
                return lines[line == 0 ? 0 : 1];
            });
            const BOOL got = r == BOARD_OK ? 1 : 0;
            RunBoolOp(port, oracle::LcdSteps(lines[0], lines[1], true), got, "WriteLcd(source)");
            break;
        }
        case 2: {
            // Bits 0 to 3 are the four outputs and bit 4 stands for a closed port: 0x15 checks
            // outputs 0 and 2 and passes INVALID_HANDLE_VALUE.
            const std::uint8_t flags = in.Byte();
            const bool checked[4] = {(flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0, (flags & 8) != 0};
            const bool open = (flags & 0x10) == 0;
            memport::MemoryPort port(ReadScript(in));
            const BOOL got =
                UpdateOutputs(open ? handle : INVALID_HANDLE_VALUE, {checked[0], checked[1], checked[2], checked[3]});
            std::vector<oracle::Step> steps;
            // For the closed port the list stays empty, as no byte is expected on the wire.
            if (open) steps = {Byte(0xDD), Byte(oracle::ExpectedOutputByte(checked))};
            RunBoolOp(port, steps, got, "UpdateOutputs");
            break;
        }
        case 3: {
            const std::uint8_t channel = in.Byte();
            memport::MemoryPort port(ReadScript(in));
            // Larger than any sample made of two bytes, so a variable left alone can be told from
            // one that was written.
            constexpr std::uint32_t kUntouched = 0xDEADBEEF;
            std::uint32_t sample = kUntouched;
            const BoardResult got = ReadAdc(handle, channel, sample);
            const std::vector<oracle::Step> steps{Byte(0xD3), Byte(channel), {oracle::Step::Kind::AdcData}};
            const oracle::Verdict v = RunResultOp(port, steps, got, "ReadAdc");
            if (got == BOARD_OK) {
                Require(v.sample.has_value() && sample == *v.sample, "ReadAdc: sample is not low + 256 * high");
            } else {
                // A failed read must leave the caller's variable as it was.
                Require(sample == kUntouched, "ReadAdc: sample written on failure");
            }
            break;
        }
        case 4: {
            const std::uint8_t value = in.Byte();
            memport::MemoryPort port(ReadScript(in));
            RunResultOp(port, {Byte(value)}, SendByte(handle, value), "SendByte");
            break;
        }
        case 5: {
            const std::uint8_t command = in.Byte();
            const std::uint8_t operand = in.Byte();
            memport::MemoryPort port(ReadScript(in));
            RunResultOp(port, {Byte(command), Byte(operand)}, SendCommand(handle, command, operand), "SendCommand");
            break;
        }
    }
    return 0;
}
