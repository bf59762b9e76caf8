/*
 * Splits a Telnet byte stream into plain data and events, and builds the escaped sequences that go
 * the other way. A Decoder keeps its state between calls to Feed, so each stream needs its own and
 * must be fed in order. Sub-negotiation events can be passed to ParseComPort, and the verb and
 * option of a negotiation event to Options::Receive. Options records a request as asked, or an
 * option as on, before anything is transmitted, so the caller must send the bytes it gets back.
 */
#include "board/wire/telnet.h"

#include <utility>

namespace telnet {

// A single 0xFF would read as the start of a command at the other end: 01 FF 02 goes out as 01 FF
// FF 02. The input must not point into out, since push_back may reallocate it.
void AppendEscaped(Bytes& out, const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(data[i]);
        if (data[i] == IAC) out.push_back(IAC);
    }
}

Bytes Escaped(const Bytes& data) {
    Bytes out;
    AppendEscaped(out, data.data(), data.size());
    return out;
}

Bytes Negotiation(std::uint8_t verb, std::uint8_t option) { return {IAC, verb, option}; }

Bytes ComPortCommand(std::uint8_t command, const Bytes& value) {
    Bytes out{IAC, SB, OPTION_COM_PORT};
    AppendEscaped(out, &command, 1);
    AppendEscaped(out, value.data(), value.size());
    out.push_back(IAC);
    out.push_back(SE);
    return out;
}

Bytes ComPortCommand(std::uint8_t command, std::uint8_t value) { return ComPortCommand(command, Bytes{value}); }

Bytes SetBaudRate(std::uint8_t command, std::uint32_t baud) {
    // 14400 becomes 00 00 38 40. Escaping comes later, in ComPortCommand, so a speed with an FF
    // byte takes more than four bytes on the wire.
    return ComPortCommand(command, Bytes{static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
                                         static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)});
}

void Decoder::Feed(const std::uint8_t* in, std::size_t size, Bytes& data, std::vector<Event>& events) {
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = in[i];
        switch (state_) {
            case State::Data:
                if (b == IAC)
                    state_ = State::Iac;
                else
                    data.push_back(b);
                break;
            case State::Iac:
                if (b == IAC) {
                    data.push_back(IAC);
                    state_ = State::Data;
                } else if (b >= WILL) {  // WILL, WONT, DO, DONT
                    // Only 251 to 254 get here, 255 being taken above. The verb is kept in a
                    // member because the option byte may arrive with the next Feed.
                    verb_ = b;
                    state_ = State::Verb;
                } else if (b == SB) {
                    state_ = State::SubOption;
                } else {
                    events.push_back({Event::Kind::Command, b, 0, {}});
                    state_ = State::Data;
                }
                break;
            case State::Verb:
                events.push_back({Event::Kind::Negotiation, verb_, b, {}});
                state_ = State::Data;
                break;
            case State::SubOption:
                if (b == IAC) {  // no option: a peer that lost its place
                    state_ = State::Iac;
                    break;
                }
                sub_ = Event{Event::Kind::Subnegotiation, 0, b, {}};
                subFull_ = false;
                state_ = State::Sub;
                break;
            case State::Sub:
                if (b == IAC) {
                    state_ = State::SubIac;
                } else if (sub_.payload.size() < kMaxPayload) {
                    sub_.payload.push_back(b);
                } else {
                    // Excess bytes are dropped but still scanned for IAC SE, so the stream stays
                    // in step after an overlong value.
                    subFull_ = true;
                }
                break;
            case State::SubIac:
                if (b == IAC) {  // an escaped 0xFF inside the value
                    if (sub_.payload.size() < kMaxPayload)
                        sub_.payload.push_back(IAC);
                    else
                        subFull_ = true;
                    state_ = State::Sub;
                } else if (b == SE) {
                    if (subFull_) ++truncated_;
                    events.push_back(std::move(sub_));
                    sub_ = Event{};
                    state_ = State::Data;
                } else {
                    // IAC and a command inside a sub-negotiation: a peer that
                    // lost its place. End the sub-negotiation and take the
                    // command as it stands.
                    if (subFull_) ++truncated_;
                    events.push_back(std::move(sub_));
                    sub_ = Event{};
                    state_ = State::Iac;
                    // Steps back so that the loop reads this byte again in state Iac: in IAC SB 44
                    // 1 IAC DO 0, DO first ends the sub-negotiation, then opens a negotiation for
                    // option 0. At index 0 the unsigned value wraps, and ++i brings it back to 0.
                    --i;
                }
                break;
        }
    }
}

std::optional<ComPortMessage> ParseComPort(const Event& event) {
    if (event.kind != Event::Kind::Subnegotiation || event.option != OPTION_COM_PORT || event.payload.empty())
        return std::nullopt;
    ComPortMessage m;
    m.command = event.payload[0];
    const std::size_t valueSize = event.payload.size() - 1;
    // A reply is checked by the command it answers: 101 has the four-byte value of SET_BAUDRATE.
    // m.command keeps 101, so the caller can still tell a reply from a request.
    const std::uint8_t base = m.command >= SERVER_REPLY ? m.command - SERVER_REPLY : m.command;
    if (base == SET_BAUDRATE) {
        if (valueSize != 4) return std::nullopt;
        // 00 00 38 40 gives 0x3840, which is 14400.
        for (std::size_t i = 1; i <= 4; ++i) m.value = (m.value << 8) | event.payload[i];
    } else {
        if (valueSize != 1) return std::nullopt;
        m.value = event.payload[1];
    }
    return m;
}

void Options::Accept(std::uint8_t option, bool local, bool remote) {
    // Changes only how later requests are answered; an option that is already on stays on.
    local_[option].accept = local;
    remote_[option].accept = remote;
}

Bytes Options::Request(Side& s, std::uint8_t verb, std::uint8_t option) {
    // Repeated calls send one request until the peer answers. A past refusal does not block a new
    // attempt, which clears the refused mark.
    if (s.on || s.asked) return {};
    s.asked = true;
    s.refused = false;
    return Negotiation(verb, option);
}

Bytes Options::RequestLocal(std::uint8_t option) { return Request(local_[option], WILL, option); }

Bytes Options::RequestRemote(std::uint8_t option) { return Request(remote_[option], DO, option); }

Bytes Options::Answer(Side& s, bool enable, std::uint8_t yes, std::uint8_t no, std::uint8_t option) {
    // Our "no" awaits its answer: whatever comes is it, or a peer out of
    // step, and stays unanswered. Answering it would keep a burst of
    // contradicting requests going round for ever (RFC 1143's WANTNO).
    if (std::exchange(s.disabling, false)) return {};
    // Clears the pending request, whichever way the peer answers. After RequestLocal(0), a DO 0
    // turns the option on without a reply, because our WILL has already been sent; the same DO
    // unasked gets WILL if the option is accepted, else WONT.
    const bool asked = std::exchange(s.asked, false);
    if (enable) {
        if (s.on) return {};
        if (asked || s.accept) {
            s.on = true;
            return asked ? Bytes{} : Negotiation(yes, option);
        }
        return Negotiation(no, option);
    }
    if (asked) s.refused = true;
    if (!s.on) return {};
    s.on = false;
    s.disabling = true;
    return Negotiation(no, option);
}

Bytes Options::Receive(std::uint8_t verb, std::uint8_t option) {
    // DO and DONT concern our side, WILL and WONT the peer's; that picks both the table and the
    // pair of verbs used to answer.
    switch (verb) {
        case DO: return Answer(local_[option], true, WILL, WONT, option);
        case DONT: return Answer(local_[option], false, WILL, WONT, option);
        case WILL: return Answer(remote_[option], true, DO, DONT, option);
        case WONT: return Answer(remote_[option], false, DO, DONT, option);
        default: return {};
    }
}

}  // namespace telnet
