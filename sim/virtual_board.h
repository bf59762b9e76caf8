#pragma once
// The virtual board: the far end of the protocol on a pseudo-terminal.
// The program opens SlavePath() (or the COMn it is registered as); a thread
// answers every byte the way the board's firmware does.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/device_types.h"
#include "sim/wire_trace.h"  // BytesOf

namespace sim {

class VirtualBoard {
public:
    struct Options {
        double temperature = 25.0;
        bool pacing = false;  // delay replies by the configured speed's wire time
        // Every reply held this long once it is through, as a USB adapter's
        // latency timer holds a short reply (FTDI's default: 16 ms).
        std::chrono::milliseconds replyLatency{0};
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
    void SetReplyLatency(std::chrono::milliseconds latency);
    void SetTemperature(double celsius);
    void SendUnasked(const std::vector<std::uint8_t>& bytes);
    // Drops every reply not yet read, queued or in the pty, and every byte
    // the board has not read yet, and restarts the wire's schedule: a program
    // (a network client) went, or a new one comes. Returns once no reply to
    // an earlier byte can still be written.
    void ForgetReplies();
    // Closes the master now, as a pulled cable would. A registered COMn stays,
    // leading nowhere (Registration::Unplugged), as a pulled adapter's name.
    void HangUp();
    // Plugs the cable back in: a fresh pty, and the same COMn leads to it.
    // False, with the reason in *error, when that cannot be done.
    bool PlugIn(std::string* error);

    DeviceState State() const;
    LineSettings Settings() const;
    // A network client's line, as it negotiated it, shown by Settings()
    // instead of the pty's (which drops parity); nullopt when it leaves.
    void SetNegotiatedLine(const std::optional<LineSettings>& settings);
    LineStatus Line() const;

    // Every byte each way since the trace was last taken or cleared; the
    // bytes of one direction are BytesOf(Trace(), direction).
    std::vector<TraceEntry> Trace() const;
    struct TakenTrace {
        std::vector<TraceEntry> entries;
        std::vector<LineEvent> lineEvents;  // oldest first, the oldest dropped past a limit
    };
    // The trace and the line's events since the last take, in one step so
    // that every event fits in among the bytes; both start afresh.
    TakenTrace TakeTrace();
    void ClearTrace();                  // the bytes only
    std::size_t ReceivedCount() const;  // since Create; taking or clearing keeps it
    // Blocks until at least n bytes have been received in all, or timeout.
    bool WaitForReceived(std::size_t n, std::chrono::milliseconds timeout) const;

    // Paced bytes that came too late after our reply for the pacing to make
    // up for this side's delay (WirePacing::OutsideWindow); since the line began.
    std::size_t PacedOutsideWindow() const;


    // Called on the board's thread after every change of LCD, outputs,
    // temperature or line, and after each traced byte.
    using Listener = std::function<void()>;
    void SetListener(Listener listener);

private:
    VirtualBoard();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
