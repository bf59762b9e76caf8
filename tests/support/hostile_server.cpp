/*
 * Streams one endless byte pattern at each client that connects over loopback, one client at a
 * time, on a single background thread. Unless the chosen behaviour skips it, each connection
 * starts with a handshake in which the client's Com Port commands are decoded and answered until a
 * purge has been confirmed; only then does the flood start. It lasts until the client goes, a
 * socket call fails or the destructor sets the atomic stop flag. Waits are kept to 50 ms or less
 * so that the flag is soon noticed and the join returns.
 */
#include "tests/support/hostile_server.h"

#include <poll.h>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "board/wire/telnet.h"
#include "tests/support/ser2net_server.h"

namespace {

using telnet::Bytes;
constexpr std::uint8_t kNop = 241;

// Confirms every Com Port command the client sent, with its own value.
Bytes Confirmations(telnet::Decoder& decoder, const std::uint8_t* in, std::size_t size, bool* purgeSeen) {
    // Plain data is decoded but dropped. The decoder belongs to the caller, so its state carries
    // over from one read to the next.
    Bytes data, out;
    std::vector<telnet::Event> events;
    decoder.Feed(in, size, data, events);
    for (const telnet::Event& e : events) {
        const auto m = telnet::ParseComPort(e);
        if (!m) continue;
        const std::uint8_t reply = m->command + telnet::SERVER_REPLY;
        // A baud rate such as 115200 does not fit the single byte the other values are cut to, so
        // it has its own encoder.
        const Bytes b = m->command == telnet::SET_BAUDRATE
                            ? telnet::SetBaudRate(reply, m->value)
                            : telnet::ComPortCommand(reply, static_cast<std::uint8_t>(m->value));
        out.insert(out.end(), b.begin(), b.end());
        if (m->command == telnet::PURGE_DATA) *purgeSeen = true;
    }
    return out;
}

// What the flood repeats, and what comes once before it.
Bytes Opening(Hostility how) {
    // No closing sequence follows, and the 0x41 flood holds no IAC that could begin one.
    if (how == Hostility::EndlessSubnegotiation) return {telnet::IAC, telnet::SB, telnet::OPTION_COM_PORT};
    return {};
}

Bytes Chunk(Hostility how) {
    Bytes unit;
    switch (how) {
        case Hostility::DataBeforeConfirming:
        case Hostility::DataAfterConfirming: unit = {0x55}; break;
        case Hostility::EndlessSubnegotiation: unit = {0x41}; break;
        case Hostility::EndlessNop: unit = {telnet::IAC, kNop}; break;
        case Hostility::UnreadNegotiations: unit = {telnet::IAC, telnet::DO, 99}; break;
    }
    // Only whole units are added, so a three-byte unit gives 16386 bytes and repeated chunks never
    // break a sequence.
    Bytes chunk;
    while (chunk.size() < 16384) chunk.insert(chunk.end(), unit.begin(), unit.end());
    return chunk;
}

// False when stopped midway as well as on an error, so callers simply give up the connection.
bool SendAllOf(int fd, const Bytes& bytes, const std::atomic<bool>& stop) {
    std::size_t done = 0;
    while (done < bytes.size() && !stop) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, 50) < 0) return false;
        if (!(p.revents & POLLOUT)) {
            if (p.revents & (POLLERR | POLLHUP)) return false;
            continue;
        }
        // A departed client must give an error here, not a SIGPIPE that ends the test process, and
        // a full buffer must not block past a stop.
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    return done == bytes.size();
}

}  // namespace

const char* NameOf(Hostility how) {
    switch (how) {
        case Hostility::DataBeforeConfirming: return "DataBeforeConfirming";
        case Hostility::DataAfterConfirming: return "DataAfterConfirming";
        case Hostility::EndlessSubnegotiation: return "EndlessSubnegotiation";
        case Hostility::EndlessNop: return "EndlessNop";
        case Hostility::UnreadNegotiations: return "UnreadNegotiations";
    }
    return "";
}

HostileServer::HostileServer(Hostility how) : how_(how) {
    listener_ = ListenOnLoopback(&port_);
    if (listener_ >= 0) thread_ = std::thread([this] { Serve(); });
}

HostileServer::~HostileServer() {
    stop_ = true;
    // Joined before the listener is closed, since the thread still polls that descriptor.
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
}

std::string HostileServer::Url() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }

void HostileServer::Serve() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        Flood(client);
        close(client);
    }
}

void HostileServer::Flood(int client) {
    const Bytes chunk = Chunk(how_);
    bool confirmed = how_ == Hostility::DataBeforeConfirming;
    bool purgeSeen = false;
    telnet::Decoder decoder;
    bool opened = false;
    std::uint8_t buf[4096];
    while (!stop_) {
        // Reads what the client says (the settings first), except where
        // reading nothing is the point.
        if (!confirmed || how_ != Hostility::UnreadNegotiations) {
            const ssize_t n = recv(client, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0) return;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
            if (n > 0 && !confirmed) {
                const Bytes answer = Confirmations(decoder, buf, static_cast<std::size_t>(n), &purgeSeen);
                if (!SendAllOf(client, answer, stop_)) return;
                // Stays false until a purge arrives, however many settings were answered before
                // it.
                confirmed = purgeSeen;
            }
        }
        if (!confirmed) {
            pollfd p{client, POLLIN, 0};
            poll(&p, 1, 20);
            continue;
        }
        if (!opened) {
            opened = true;
            if (!SendAllOf(client, Opening(how_), stop_)) return;
        }
        if (!SendAllOf(client, chunk, stop_)) return;
    }
}
