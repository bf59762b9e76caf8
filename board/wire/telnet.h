#pragma once
// Telnet framing and the Com Port Control option (RFC 854, RFC 2217): what
// both ends of a network serial line share. Bytes in, bytes out: no sockets.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace telnet {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t IAC = 255;
inline constexpr std::uint8_t DONT = 254;
inline constexpr std::uint8_t DO = 253;
inline constexpr std::uint8_t WONT = 252;
inline constexpr std::uint8_t WILL = 251;
inline constexpr std::uint8_t SB = 250;
inline constexpr std::uint8_t SE = 240;

inline constexpr std::uint8_t OPTION_BINARY = 0;
inline constexpr std::uint8_t OPTION_SUPPRESS_GO_AHEAD = 3;
inline constexpr std::uint8_t OPTION_COM_PORT = 44;

// Com Port Control commands as the client sends them; the server answers
// with the same command plus SERVER_REPLY.
inline constexpr std::uint8_t SET_BAUDRATE = 1;
inline constexpr std::uint8_t SET_DATASIZE = 2;
inline constexpr std::uint8_t SET_PARITY = 3;
inline constexpr std::uint8_t SET_STOPSIZE = 4;
inline constexpr std::uint8_t SET_CONTROL = 5;
inline constexpr std::uint8_t PURGE_DATA = 12;
inline constexpr std::uint8_t SERVER_REPLY = 100;

inline constexpr std::uint8_t SET_PARITY_NONE = 1;
inline constexpr std::uint8_t SET_PARITY_ODD = 2;
inline constexpr std::uint8_t SET_PARITY_EVEN = 3;
inline constexpr std::uint8_t STOPSIZE_1 = 1;
inline constexpr std::uint8_t STOPSIZE_2 = 2;
inline constexpr std::uint8_t CONTROL_NO_FLOW = 1;
inline constexpr std::uint8_t CONTROL_XON_XOFF = 2;
inline constexpr std::uint8_t CONTROL_HARDWARE = 3;
// PURGE-DATA: the access server's receive buffer (what the device sent and
// the client has not got yet), its transmit buffer, or both.
inline constexpr std::uint8_t PURGE_RECEIVE = 1;
inline constexpr std::uint8_t PURGE_TRANSMIT = 2;
inline constexpr std::uint8_t PURGE_BOTH = 3;

// Appends data with every 0xFF doubled.
void AppendEscaped(Bytes& out, const std::uint8_t* data, std::size_t size);
Bytes Escaped(const Bytes& data);

// IAC verb option.
Bytes Negotiation(std::uint8_t verb, std::uint8_t option);

// IAC SB COM-PORT-OPTION command value IAC SE, the value escaped.
Bytes ComPortCommand(std::uint8_t command, const Bytes& value);
Bytes ComPortCommand(std::uint8_t command, std::uint8_t value);
// SET-BAUDRATE carries four bytes, most significant first.
Bytes SetBaudRate(std::uint8_t command, std::uint32_t baud);

// One thing the stream said besides data.
struct Event {
    enum class Kind {
        Negotiation,     // verb (WILL/WONT/DO/DONT) and option
        Subnegotiation,  // option and payload (unescaped, without IAC SB/SE)
        Command,         // any other IAC command byte in verb (NOP, GA, ...)
    };
    Kind kind;
    std::uint8_t verb = 0;
    std::uint8_t option = 0;
    Bytes payload;
    friend bool operator==(const Event&, const Event&) = default;
};

// Splits a Telnet stream into data and events; input may end anywhere, a
// command cut in two is finished by the next Feed.
class Decoder {
public:
    // Longer sub-negotiations are cut to this many bytes (marked truncated):
    // a peer cannot make us buffer without bound.
    static constexpr std::size_t kMaxPayload = 64;

    void Feed(const std::uint8_t* in, std::size_t size, Bytes& data, std::vector<Event>& events);
    // True while a command or sub-negotiation is incomplete.
    bool Inside() const { return state_ != State::Data; }
    // Sub-negotiations cut to kMaxPayload so far.
    std::size_t Truncated() const { return truncated_; }

private:
    enum class State { Data, Iac, Verb, Sub, SubOption, SubIac };
    State state_ = State::Data;
    std::uint8_t verb_ = 0;
    Event sub_{};
    bool subFull_ = false;
    std::size_t truncated_ = 0;
};

// A Com Port Control message taken apart: the command and its value (four
// bytes for SET-BAUDRATE, one otherwise).
struct ComPortMessage {
    std::uint8_t command = 0;
    std::uint32_t value = 0;
};
// nullopt for other options, and for a payload of the wrong length.
std::optional<ComPortMessage> ParseComPort(const Event& event);

// Who has agreed to which option, and the answers a peer's requests need,
// without answering a request for the state an option is already in (which
// is how two Telnet ends loop).
class Options {
public:
    // Options this end will turn on when asked: local (we WILL) and remote
    // (the peer may WILL).
    void Accept(std::uint8_t option, bool local, bool remote);
    // Asks for an option; the bytes to send (none when already on or asked).
    Bytes RequestLocal(std::uint8_t option);   // IAC WILL
    Bytes RequestRemote(std::uint8_t option);  // IAC DO
    // A negotiation from the peer; returns the answer to send (may be empty).
    Bytes Receive(std::uint8_t verb, std::uint8_t option);

    bool Local(std::uint8_t option) const { return local_[option].on; }
    bool Remote(std::uint8_t option) const { return remote_[option].on; }
    // The peer refused what we asked for.
    bool LocalRefused(std::uint8_t option) const { return local_[option].refused; }
    bool RemoteRefused(std::uint8_t option) const { return remote_[option].refused; }
    bool LocalPending(std::uint8_t option) const { return local_[option].asked; }
    bool RemotePending(std::uint8_t option) const { return remote_[option].asked; }

private:
    struct Side {
        bool accept = false, on = false, asked = false, refused = false;
        bool disabling = false;  // we said no to an option that was on, unanswered yet
    };
    // verb: the one that asks for this side (WILL or DO).
    static Bytes Request(Side& side, std::uint8_t verb, std::uint8_t option);
    // yes/no: the verbs that turn this side on or off, as we send them.
    static Bytes Answer(Side& side, bool enable, std::uint8_t yes, std::uint8_t no, std::uint8_t option);
    std::array<Side, 256> local_{}, remote_{};
};

}  // namespace telnet
