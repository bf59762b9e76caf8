#include "board/port/net_line.h"

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "board/board_link.h"
#include "board/port/net_socket.h"
#include "board/wire/server_refusals.h"
#include "board/wire/telnet.h"

namespace {

using namespace telnet;

bool AllDigits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

NetClock::time_point After(int ms) { return NetClock::now() + std::chrono::milliseconds(ms); }

// A serial driver's input buffer: what a line holds that nobody has read.
constexpr std::size_t kInputLimit = 4096;
// Dropping what has arrived is quick unless it keeps coming; a stream that
// does is no backlog, and the exchange after it fails on its own.
constexpr int kDrainMs = 200;
constexpr std::size_t kOwedLimit = 4096;

// The resolver cannot be told to give up: it runs on a thread of its own,
// which is left to finish alone when the deadline passes first.
bool ResolveBy(const NetPortName& name, NetClock::time_point deadline, std::vector<NetAddress>* found) {
    if (ResolveAddresses(name.host, name.service, true, found)) return true;
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        bool done = false, ok = false;
        std::vector<NetAddress> found;
    };
    // Shared ownership, because after a time-out this function returns while the thread still
    // runs: locals held by reference would be gone when it stores its result. For the same reason
    // host and service are captured as copies.
    auto shared = std::make_shared<Shared>();
    std::thread([shared, host = name.host, service = name.service] {
        std::vector<NetAddress> addresses;
        const bool ok = ResolveAddresses(host, service, false, &addresses);
        std::lock_guard lk(shared->m);
        shared->done = true;
        shared->ok = ok;
        shared->found = std::move(addresses);
        shared->cv.notify_all();
    }).detach();
    std::unique_lock lk(shared->m);
    // The predicate covers a thread that finishes before the wait begins, whose notification
    // nobody hears, as well as spurious wakeups.
    if (!shared->cv.wait_until(lk, deadline, [&] { return shared->done; }) || !shared->ok) return false;
    *found = std::move(shared->found);
    return true;
}

}  // namespace

std::optional<NetPortName> ParseNetPortName(std::string_view name) {
    NetPortName n;
    constexpr std::string_view kRfc2217 = "rfc2217://", kSocket = "socket://";
    if (name.substr(0, kRfc2217.size()) == kRfc2217) {
        name.remove_prefix(kRfc2217.size());
    } else if (name.substr(0, kSocket.size()) == kSocket) {
        name.remove_prefix(kSocket.size());
        n.rfc2217 = false;
    } else {
        return std::nullopt;
    }
    std::string_view host, port;
    if (!name.empty() && name[0] == '[') {
        const auto close = name.find(']');
        if (close == std::string_view::npos || close + 1 >= name.size() || name[close + 1] != ':') return std::nullopt;
        host = name.substr(1, close - 1);
        port = name.substr(close + 2);
        if (host.find(':') == std::string_view::npos) return std::nullopt;
    } else {
        const auto colon = name.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = name.substr(0, colon);
        port = name.substr(colon + 1);
        if (host.find(':') != std::string_view::npos) return std::nullopt;  // IPv6 wants brackets
    }
    // No spaces or control characters: the name goes into a file of lines
    // and onto the screen.
    const auto unprintable = [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7f'; };
    if (host.empty() || host.find_first_of("/@[]") != std::string_view::npos ||
        std::any_of(host.begin(), host.end(), unprintable))
        return std::nullopt;
    if (!AllDigits(port) || port.size() > 5 || port[0] == '0' || std::stoul(std::string(port)) > 65535) return std::nullopt;
    n.host = std::string(host);
    n.service = std::string(port);
    return n;
}

struct NetLine::Impl {
    NetSocketId socket = kNoSocket;
    bool rfc2217 = true;
    bool purgeConfirmed = false;  // the server answers PURGE-DATA
    int purgesAwaited = 0;        // data before their confirmations is stale
    // Something may be stale at the far end: a read came up short, or data
    // came that nobody read. Purging costs ser2net some 45 ms, so a line in
    // step (each byte answered, nothing more) is not purged.
    bool unsettled = false;
    NetFailure failure = NetFailure::None;
    Decoder decoder;
    Options options;
    Bytes input;  // data received and not yet read
    std::string early;  // the start of the data dropped before the open's purge: a refusal's words
    // Telnet commands the peer did not take whole by their deadline; they go
    // first with the next send.
    Bytes owed;
    std::vector<ComPortMessage> replies;

    bool Fail(NetFailure why) {
        failure = why;
        SetNetLastError(why);
        return false;
    }

    // Sends what is owed, then bytes, until all went or the deadline passed
    // (a line held back is no failure); *sent says how many of bytes went.
    // A command cut short is owed: the Telnet stream stays whole.
    bool Send(const Bytes& bytes, NetClock::time_point deadline, bool command, std::size_t* sent = nullptr) {
        Bytes wire = std::exchange(owed, {});
        const std::size_t first = wire.size();
        wire.insert(wire.end(), bytes.begin(), bytes.end());
        std::size_t done = 0;
        bool broken = false;
        while (done < wire.size() && !broken) {
            std::size_t n = 0;
            const SocketIo io = SendSome(socket, wire.data() + done, wire.size() - done, &n);
            if (io == SocketIo::Done) {
                done += n;
                continue;
            }
            if (io != SocketIo::WouldBlock) {
                broken = true;
                break;
            }
            const int r = WaitSocket(socket, true, deadline);
            if (r < 0) broken = true;
            if (r <= 0) break;
        }
        if (sent) *sent = done > first ? done - first : 0;
        if (broken) return Fail(NetFailure::Lost);
        if (done < first) {
            owed.assign(wire.begin() + static_cast<long>(done), wire.begin() + static_cast<long>(first));
            if (command) owed.insert(owed.end(), bytes.begin(), bytes.end());
        } else if (command) {
            owed.assign(wire.begin() + static_cast<long>(done), wire.end());
        }
        return true;
    }

    // A peer that has not taken this much of our commands takes nothing:
    // more of them would only pile up.
    bool Owing() const { return owed.size() >= kOwedLimit; }

    // Takes what arrived: data (dropped while a purge is unconfirmed),
    // negotiations answered by the deadline of the wait that took them,
    // Com Port replies noted. Byte by byte, so that a purge confirmation
    // keeps its place among the data.
    bool Take(const std::uint8_t* bytes, std::size_t size, NetClock::time_point deadline) {
        if (!rfc2217) {
            Keep(bytes, size);
            return true;
        }
        Bytes data, answers;
        std::vector<Event> events;
        for (std::size_t i = 0; i < size; ++i) {
            data.clear();
            events.clear();
            decoder.Feed(bytes + i, 1, data, events);
            if (purgesAwaited == 0)
                Keep(data.data(), data.size());
            else if (early.size() < 256)
                early.append(data.begin(), data.end());
            for (const Event& e : events) {
                if (e.kind == Event::Kind::Negotiation) {
                    const Bytes a = options.Receive(e.verb, e.option);
                    answers.insert(answers.end(), a.begin(), a.end());
                } else if (const auto m = ParseComPort(e)) {
                    if (m->command == PURGE_DATA + SERVER_REPLY && purgesAwaited > 0)
                        --purgesAwaited;
                    else
                        replies.push_back(*m);
                }
            }
        }
        return answers.empty() || Owing() || Send(answers, deadline, true);
    }

    // Data for Read, as much as a serial driver would hold: beyond that,
    // nobody is reading and what comes is dropped, as a full driver does.
    void Keep(const std::uint8_t* bytes, std::size_t size) {
        const std::size_t room = kInputLimit - std::min(kInputLimit, input.size());
        if (size > room) unsettled = true;
        input.insert(input.end(), bytes, bytes + std::min(size, room));
    }

    // Receives once: 1 something came, 0 the deadline passed (or, without
    // waiting, nothing is there), -1 failed. The deadline is looked at on
    // every pass, before anything is taken: a peer that keeps sending cannot
    // hold a wait past it.
    int ReceiveBy(NetClock::time_point deadline, bool wait = true) {
        std::uint8_t buf[1024];
        for (;;) {
            if (NetClock::now() >= deadline) return 0;
            std::size_t n = 0;
            switch (ReceiveSome(socket, buf, sizeof buf, &n)) {
                case SocketIo::Done: return Take(buf, n, deadline) ? 1 : -1;
                case SocketIo::WouldBlock: break;
                case SocketIo::Closed:
                case SocketIo::Failed: Fail(NetFailure::Lost); return -1;
            }
            if (!wait) return 0;
            const int r = WaitSocket(socket, false, deadline);
            if (r < 0) {
                Fail(NetFailure::Lost);
                return -1;
            }
            if (r == 0) return 0;
        }
    }
};

NetLine::NetLine() : impl_(std::make_unique<Impl>()) {}

NetLine::~NetLine() { CloseSocket(impl_->socket); }

NetFailure NetLine::Failure() const { return impl_->failure; }

std::intptr_t NetLine::Descriptor() const { return impl_->socket; }

namespace {
thread_local NetFailure lastOpenFailure = NetFailure::None;

// A connection closed during the open: pelidrome-board says why first.
NetFailure RefusalIn(std::string_view said) {
    if (said.find(refusal::kBusy) != std::string_view::npos) return NetFailure::Busy;
    if (said.find(refusal::kUnplugged) != std::string_view::npos) return NetFailure::BoardUnplugged;
    return NetFailure::Lost;
}
}

NetFailure LastNetFailure() { return lastOpenFailure; }

namespace {

// What the line needs, and what each confirmation must say.
struct Setting {
    std::uint8_t command;
    std::uint32_t value;
};

}  // namespace

std::unique_ptr<NetLine> NetLine::Open(const NetPortName& name, std::uint32_t baudRate, NetFailure* why) {
    std::unique_ptr<NetLine> line(new NetLine());
    Impl& d = *line->impl_;
    d.rfc2217 = name.rfc2217;
    auto fail = [&](NetFailure f) -> std::unique_ptr<NetLine> {
        if (f == NetFailure::Lost) f = RefusalIn(d.early);
        *why = lastOpenFailure = f;
        line.reset();
        SetNetLastError(f);  // after the close, which may change it
        return nullptr;
    };
    const auto connectBy = After(PORT_TIMEOUT_MS);
    std::vector<NetAddress> addresses;
    if (!ResolveBy(name, connectBy, &addresses) || addresses.empty()) return fail(NetFailure::NotResolved);
    NetFailure last = NetFailure::Refused;
    for (const NetAddress& a : addresses) {
        d.socket = ConnectSocket(a, connectBy, &last);
        if (d.socket != kNoSocket) break;
        if (last == NetFailure::TimedOut) break;
    }
    if (d.socket == kNoSocket) return fail(last);
    lastOpenFailure = NetFailure::None;
    if (!d.rfc2217) return line;

    d.options.Accept(OPTION_BINARY, true, true);
    d.options.Accept(OPTION_SUPPRESS_GO_AHEAD, true, true);
    d.options.Accept(OPTION_COM_PORT, true, true);
    Bytes hello;
    for (const Bytes& b : {d.options.RequestLocal(OPTION_COM_PORT), d.options.RequestLocal(OPTION_BINARY),
                           d.options.RequestRemote(OPTION_BINARY), d.options.RequestLocal(OPTION_SUPPRESS_GO_AHEAD),
                           d.options.RequestRemote(OPTION_SUPPRESS_GO_AHEAD)})
        hello.insert(hello.end(), b.begin(), b.end());
    const Setting wanted[] = {{SET_BAUDRATE, baudRate},
                              {SET_DATASIZE, 8},
                              {SET_PARITY, SET_PARITY_EVEN},
                              {SET_STOPSIZE, STOPSIZE_1},
                              {SET_CONTROL, CONTROL_NO_FLOW}};
    for (const Setting& s : wanted) {
        const Bytes b = s.command == SET_BAUDRATE ? SetBaudRate(s.command, s.value)
                                                  : ComPortCommand(s.command, static_cast<std::uint8_t>(s.value));
        hello.insert(hello.end(), b.begin(), b.end());
    }
    // A purge at the start tells whether the server confirms them, and
    // drops whatever the device sent before we came.
    d.purgesAwaited = 1;
    const Bytes purge = ComPortCommand(PURGE_DATA, PURGE_RECEIVE);
    hello.insert(hello.end(), purge.begin(), purge.end());
    const auto replyBy = After(PORT_TIMEOUT_MS);
    if (!d.Send(hello, replyBy, true)) return fail(NetFailure::Lost);

    bool confirmed[std::size(wanted)] = {};
    auto allConfirmed = [&] {
        for (bool c : confirmed)
            if (!c) return false;
        return true;
    };
    while (!allConfirmed()) {
        if (d.options.LocalRefused(OPTION_COM_PORT)) return fail(NetFailure::SettingsRefused);
        const int r = d.ReceiveBy(replyBy);
        if (r < 0) return fail(NetFailure::Lost);
        if (r == 0) return fail(NetFailure::NotConfirmed);
        for (const ComPortMessage& m : std::exchange(d.replies, {})) {
            for (std::size_t i = 0; i < std::size(wanted); ++i) {
                if (m.command != wanted[i].command + SERVER_REPLY) continue;
                if (m.value != wanted[i].value) return fail(NetFailure::SettingsRefused);
                confirmed[i] = true;
            }
        }
    }
    if (d.options.LocalRefused(OPTION_COM_PORT)) return fail(NetFailure::SettingsRefused);
    // The purge's confirmation may trail the settings' by a moment; a server
    // that gives none purges nothing for us, and stale input is dropped here.
    if (d.purgesAwaited > 0) {
        const auto purgeBy = std::min(replyBy, After(200));
        while (d.purgesAwaited > 0) {
            const int r = d.ReceiveBy(purgeBy);
            if (r < 0) return fail(NetFailure::Lost);
            if (r == 0) break;
        }
    }
    d.purgeConfirmed = d.purgesAwaited == 0;
    d.purgesAwaited = 0;
    d.input.clear();
    return line;
}

bool NetLine::Write(const std::uint8_t* data, std::size_t size, std::size_t* written) {
    Impl& d = *impl_;
    *written = 0;
    if (d.socket == kNoSocket) return d.Fail(NetFailure::Lost);
    if (!d.rfc2217) {
        std::size_t sent = 0;
        const bool ok = d.Send(Bytes(data, data + size), After(PORT_TIMEOUT_MS), false, &sent);
        *written = sent;
        return ok;
    }
    Bytes wire;
    AppendEscaped(wire, data, size);
    std::size_t sent = 0;
    const bool ok = d.Send(wire, After(PORT_TIMEOUT_MS), false, &sent);
    // The data bytes whose every wire byte went; a doubled 0xFF cut in half
    // has its second half owed, or the peer would read a command.
    for (std::size_t i = 0, at = 0; i < size; ++i) {
        const std::size_t width = data[i] == IAC ? 2 : 1;
        if (at + width > sent) {
            if (ok && width == 2 && at + 1 == sent) {
                d.owed.push_back(IAC);
                *written = i + 1;
            }
            break;
        }
        at += width;
        *written = i + 1;
    }
    return ok;
}

bool NetLine::Read(std::uint8_t* data, std::size_t size, std::size_t* received) {
    Impl& d = *impl_;
    *received = 0;
    if (d.socket == kNoSocket) return d.Fail(NetFailure::Lost);
    const auto deadline = After(PORT_TIMEOUT_MS);
    while (d.input.size() < size) {
        const int r = d.ReceiveBy(deadline);
        if (r < 0) return false;
        if (r == 0) {
            d.unsettled = true;  // a reply late or lost may be on its way
            break;
        }
    }
    const std::size_t n = std::min(size, d.input.size());
    std::copy_n(d.input.begin(), n, data);
    d.input.erase(d.input.begin(), d.input.begin() + static_cast<long>(n));
    *received = n;
    return true;
}

void NetLine::DiscardInput() {
    Impl& d = *impl_;
    if (d.socket == kNoSocket) return;
    // What is here already, without waiting.
    const auto drainBy = After(kDrainMs);
    while (d.ReceiveBy(drainBy, false) > 0) {
    }
    if (!d.input.empty()) d.unsettled = true;
    d.input.clear();
    // A peer that has taken none of our last commands gets no more of them.
    if (!d.rfc2217 || !d.purgeConfirmed || !d.unsettled || d.Owing()) return;
    d.unsettled = false;
    // Not waited for: the next read drops everything until it comes. What
    // the peer does not take now goes before the next byte.
    ++d.purgesAwaited;
    if (!d.Send(ComPortCommand(PURGE_DATA, PURGE_BOTH), drainBy, true)) d.purgesAwaited = 0;
}
