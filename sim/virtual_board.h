#pragma once
// The virtual board: the far end of the protocol on a pseudo-terminal.
// The program opens SlavePath() (or the COMn it is registered as); a thread
// answers every byte the way the board's firmware does.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
struct BoardState {
    std::string ddram;         // 128 bytes of display RAM
    std::string line1, line2;  // the 16 visible characters of each line
    std::uint8_t addressCounter = 0;
    int displayShift = 0;  // columns the visible window has moved right
    bool displayOn = false, cursorOn = false, blinkOn = false;
    std::uint8_t outputs = 0xF0;  // last byte latched by 0xDD
    double temperature = 25.0;
    std::uint16_t sample = 0;  // what channel 0 reads now
};

class VirtualBoard {
public:
    struct Options {
        double temperature = 25.0;
        bool pacing = false;  // delay replies by the configured speed's wire time
    };

    // Creates a fresh pty and starts answering. nullptr, with errno set, when
    // the pty cannot be made.
    static std::unique_ptr<VirtualBoard> Create(const Options& options);
    static std::unique_ptr<VirtualBoard> Create() { return Create(Options{}); }
    ~VirtualBoard();  // stops the thread, closes the pty, removes a registration

    VirtualBoard(const VirtualBoard&) = delete;
    VirtualBoard& operator=(const VirtualBoard&) = delete;

    // The pty the program opens; a new one after each PlugIn.
    std::string SlavePath() const;

    // Registers the pty as COMn in the per-user port directory: the given n,
    // or the first free one when n == 0. Returns "COMn", or nullopt with a
    // reason in *error.
    std::optional<std::string> Register(int n, std::string* error);
    // Removes the registration now, as when the board ends.
    void Unregister();

    void AddFault(const Fault& fault);
    void ClearFaults();
    void SetMode(Mode mode);
    void SetPacing(bool on);
    void SetTemperature(double celsius);
    void SendUnasked(const std::vector<std::uint8_t>& bytes);
    // Closes the master now, as a pulled cable would, and unregisters.
    void HangUp();
    // Plugs the cable back in: a fresh pty, registered under the same COMn
    // again. False, with the reason in *error, when that cannot be done.
    bool PlugIn(std::string* error);

    BoardState State() const;
    LineSettings Settings() const;
    LineStatus Line() const;
    std::vector<LineEvent> TakeLineEvents();  // oldest first, the oldest dropped past a limit
    // Both in one step, so that every event fits in among the bytes.
    std::pair<std::vector<TraceEntry>, std::vector<LineEvent>> TakeTraceAndLineEvents();
    std::vector<TraceEntry> Trace() const;
    std::vector<std::uint8_t> Received() const;  // bytes from the program only
    std::vector<std::uint8_t> Sent() const;      // bytes to the program only
    void ClearTrace();
    std::vector<TraceEntry> TakeTrace();  // Trace() and ClearTrace() in one step
    std::size_t ReceivedCount() const;    // since Create; ClearTrace keeps it

    // Blocks until at least n bytes have been received in all, or timeout.
    bool WaitForReceived(std::size_t n, std::chrono::milliseconds timeout) const;

    // Called on the board's thread after every change of LCD, outputs,
    // temperature or line, and after each traced byte.
    using Listener = std::function<void()>;
    void SetListener(Listener listener);

private:
    VirtualBoard();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The ADC sample whose conversion gives the temperature (inverse of
// TemperatureFromAdc, rounded, kept within 0..65535).
std::uint16_t SampleForTemperature(double celsius);

// The temperatures the thermistor's divider and the 16-bit ADC carry to the
// tenth of a degree the program shows; beyond them the steps grow coarse and
// the program shows something else.
inline constexpr double kLowestTemperature = -80.0;
inline constexpr double kHighestTemperature = 200.0;

// Within those; false for NaN and the infinities.
inline bool TemperatureInRange(double celsius) {
    return celsius >= kLowestTemperature && celsius <= kHighestTemperature;
}

}  // namespace sim
