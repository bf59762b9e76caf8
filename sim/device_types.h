#pragma once
// The virtual board's value types: the faults and modes that script its
// replies, the bytes it traced, the line as the program set it up, and what
// the board shows. Shared by the firmware model, the pty server and the window.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// A fault scripted for one received byte. Bytes are counted from 0 in the
// order they arrive from the program, re-sends included.
struct Fault {
    enum class Kind {
        Silence,    // no reply to this byte or any later one (until ClearFaults)
        Reject,     // reply 0xF1; the byte is not executed
        Repeat,     // reply 0xFE to this byte and the next count-1 bytes
        Garbage,    // reply `value` instead of 0xFA; the byte is not executed
        LateReply,  // the normal reply, sent `delay` later
        ShortAdc,   // this byte is an ADC operand: 0xFA then only the low data byte
        HangUp,     // close the line on receiving this byte, without a reply
        Unasked,    // after the reply to this byte, also send `bytes`
    };
    Kind kind;
    std::size_t atByte = 0;
    int count = 1;
    std::uint8_t value = 0x00;
    std::chrono::milliseconds delay{0};
    std::vector<std::uint8_t> bytes;

    static Fault At(Kind kind, std::size_t atByte) {
        Fault f{};
        f.kind = kind;
        f.atByte = atByte;
        return f;
    }
    static Fault Repeat(std::size_t atByte, int count) {
        Fault f = At(Kind::Repeat, atByte);
        f.count = count;
        return f;
    }
    static Fault Garbage(std::size_t atByte, std::uint8_t value) {
        Fault f = At(Kind::Garbage, atByte);
        f.value = value;
        return f;
    }
    static Fault Late(std::size_t atByte, std::chrono::milliseconds delay) {
        Fault f = At(Kind::LateReply, atByte);
        f.delay = delay;
        return f;
    }
    static Fault Unasked(std::size_t atByte, std::vector<std::uint8_t> bytes) {
        Fault f = At(Kind::Unasked, atByte);
        f.bytes = std::move(bytes);
        return f;
    }
};

// Standing behaviour, as the fault switches of the board window set it.
enum class Mode { Normal, Silent, RejectAll, RepeatOnce };

struct TraceEntry {
    enum class Direction { FromProgram, ToProgram };
    std::chrono::steady_clock::time_point time;
    Direction direction;
    std::uint8_t byte;
};

// The line settings the program configured, read from the pty.
struct LineSettings {
    std::uint32_t baud = 0;
    int dataBits = 0;
    bool parityEnabled = false;  // as requested; a pty may drop PARENB
    bool parityOdd = false;
    bool parityCheck = false;  // INPCK
    bool twoStopBits = false;
    bool xonXoffOut = false;  // IXON
    bool xonXoffIn = false;   // IXOFF
    bool raw = false;         // no ICANON, ECHO, ISIG, IEXTEN, OPOST, ICRNL/INLCR/IGNCR
    bool clocal = false;
    bool cread = false;
};

// The program taking and letting go of its side of the line, and the cable.
// ExclusiveReleased: the program ended with the port still exclusive
// (killed, say), and the board made it openable again.
struct LineEvent {
    enum class Kind { ProgramOpened, ProgramClosed, Unplugged, PluggedIn, ExclusiveReleased };
    std::chrono::steady_clock::time_point time;
    Kind kind;
};

// Where the line stands now.
struct LineStatus {
    bool pluggedIn = true;
    bool programOpen = false;                                      // the program has the port open
    bool everOpened = false;                                       // since the line was last plugged in
    std::chrono::steady_clock::time_point openedAt{}, closedAt{};  // the last of each
};

// What the board shows, for the terminal output and the board window.
struct DeviceState {
    std::string ddram;         // 128 bytes of display RAM
    std::string line1, line2;  // the 16 visible characters of each line
    std::uint8_t addressCounter = 0;
    int displayShift = 0;  // columns the visible window has moved right
    bool twoLine = true;   // the controller's line mode
    bool displayOn = false, cursorOn = false, blinkOn = false;
    std::uint8_t outputs = 0xF0;  // last byte latched by 0xDD
    double temperature = 25.0;
    std::uint16_t sample = 0;  // what channel 0 reads now
};

}  // namespace sim
