#include "sim/net_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "board/wire/line_speed.h"
#include "board/wire/server_refusals.h"
#include "res/line_speeds.h"
#include "res/translation.h"
#include "board/wire/telnet.h"
#include "sim/line_settings_posix.h"
#include "sim/net_queues.h"

namespace sim {

using namespace telnet;

// Text opening with '[' is split at "]:", other text at its last colon, or taken whole as the port
// when it has none. So "5000" gives an empty host, "lab:5000" gives both parts, and "a:b:5000" is
// refused because the host left over, "a:b", still holds a colon.
std::optional<ListenAddress> ParseListenAddress(std::string_view text) {
    ListenAddress a;
    std::string_view port = text;
    if (!text.empty() && text[0] == '[') {
        const auto close = text.find("]:");
        if (close == std::string_view::npos) return std::nullopt;
        // For "[h]:23" the find gives 2, so the host is one character from index 1 and the port
        // starts at index 4.
        a.host = std::string(text.substr(1, close - 1));
        port = text.substr(close + 2);
    } else if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
        a.host = std::string(text.substr(0, colon));
        port = text.substr(colon + 1);
        if (a.host.empty() || a.host.find(':') != std::string::npos) return std::nullopt;
    }
    // The length and digit tests run first, so std::stoul never sees text it would throw on. 99999
    // passes both and falls to the range test.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos ||
        std::stoul(std::string(port)) > 65535)
        return std::nullopt;
    a.port = std::string(port);
    return a;
}

namespace {

// Leaves -1 behind, so a repeated call does nothing and poll ignores the entry.
void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

std::string CannotListen(const ListenAddress& a, const char* reason) {
    return TrFormat("cannot listen on {0}: {1}", {(a.host.empty() ? "" : a.host + ":") + a.port, reason});
}

// The numeric flags spare a name lookup, which could hold up the server's thread. A host with
// colons is bracketed, and the port always follows the last colon, which Start relies on to cut it
// out.
std::string Peer(const sockaddr_storage& ss) {
    char host[NI_MAXHOST], serv[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&ss), sizeof ss, host, sizeof host, serv, sizeof serv,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "?";
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on "[" + std::string.
    std::string peer = std::strchr(host, ':') ? std::string(1, '[').append(host).append("]:") : std::string(host) + ":";
    return peer.append(serv);
}

// Past this much waiting for a side, what would add to it is not read: a
// client that sends and never reads is held up by TCP, not by our memory.
constexpr std::size_t kQueueLimit = 4096;
constexpr int kSocketBuffer = 32 * 1024;  // the kernel doubles it

// A client whose link went (a cable, a sleeping laptop: no FIN, no RST) is
// given up after about 40 s of silence to our probes, or of data it does not
// acknowledge; a quiet one answers the probes and keeps the board.
constexpr int kKeepIdleSeconds = 20;
constexpr int kKeepIntervalSeconds = 5;
constexpr int kKeepCount = 4;
constexpr unsigned kUserTimeoutMs = 40'000;

void KeepAlive(int fd) {
    const int one = 1, idle = kKeepIdleSeconds, interval = kKeepIntervalSeconds, count = kKeepCount;
    const unsigned userTimeout = kUserTimeoutMs;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
}

void Refuse(int fd, std::string_view text) {
    [[maybe_unused]] ssize_t n = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    close(fd);
}

// The speeds the board's firmware can be set to; others are answered with
// the speed the line keeps.
bool BoardSpeed(std::uint32_t baud) {
    for (const res::LineSpeed& s : res::kLineSpeeds)
        if (s.bitsPerSecond == baud) return true;
    return false;
}

}  // namespace

struct NetServer::Impl {
    VirtualBoard* board = nullptr;
    Options options;
    int listener = -1;
    // An eventfd the destructor writes to, because Run's poll has no timeout and would not notice
    // stop by itself.
    int wake = -1;
    std::string url;
    std::thread thread;
    std::atomic<bool> stop{false};

    // The client and the pty it is bridged to.
    int client = -1;
    int slave = -1;
    std::string peer;
    Decoder decoder;
    telnet::Options negotiation;
    ClientQueue toClient;
    ByteQueue toSlave;
    // Only the parity fields are used after OpenSlave; Show and the replies read the other
    // settings back from the pty.
    LineSettings line;

    void Say(const std::string& text) const {
        if (options.say) options.say(text);
    }

    void Send(const Bytes& b) { toClient.AppendCommand(b); }

    // The pty as the client set it; its read-back, but with the parity the
    // client asked for, which a pty cannot keep.
    void Show() {
        LineSettings shown = ReadLineSettings(slave);
        shown.parityEnabled = line.parityEnabled;
        shown.parityOdd = line.parityOdd;
        shown.parityCheck = line.parityCheck;
        board->SetNegotiatedLine(shown);
    }

    // Unplugged, the board's pty number is back with the kernel, which may
    // have given it to someone's terminal: that is never opened, nor set up.
    bool OpenSlave() {
        const std::string path = board->SlavePath();
        if (!board->Line().pluggedIn) return false;
        slave = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (slave < 0) return false;
        // Unplugged meanwhile: what was opened may not be the board's.
        if (!board->Line().pluggedIn || board->SlavePath() != path) {
            CloseFd(slave);
            return false;
        }
        // The pty keeps what the last client set: start from the board's own.
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        t.c_cflag &= ~(CSIZE | CSTOPB | PARODD);
        t.c_cflag |= CS8 | CLOCAL | CREAD | PARENB;
        t.c_iflag &= ~(IXON | IXOFF | IXANY);
        t.c_iflag |= INPCK;
        tcsetattr(slave, TCSANOW, &t);
        SetLineSpeed(slave, res::kDefaultBitsPerSecond);
        // Replies to the last client, still on their way, are not this one's.
        board->ForgetReplies();
        tcflush(slave, TCIOFLUSH);
        line = ReadLineSettings(slave);
        line.parityEnabled = line.parityCheck = true;
        line.parityOdd = false;
        if (!options.raw) Show();
        return true;
    }

    void Accept() {
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        const int fd = accept4(listener, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        const std::string who = Peer(ss);
        if (client >= 0) {
            Refuse(fd, refusal::kBusy);
            Say(TrFormat("refused {0}: {1} has the board (one client at a time)", {who, peer}));
            return;
        }
        if (!OpenSlave()) {
            Refuse(fd, refusal::kUnplugged);
            Say(TrFormat("refused {0}: the board's line is unplugged", {who}));
            return;
        }
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        KeepAlive(fd);
        client = fd;
        peer = who;
        decoder = Decoder();
        negotiation = telnet::Options();
        if (!options.raw) {
            for (std::uint8_t opt : {OPTION_BINARY, OPTION_SUPPRESS_GO_AHEAD}) negotiation.Accept(opt, true, true);
            negotiation.Accept(OPTION_COM_PORT, false, true);
            for (std::uint8_t opt : {OPTION_BINARY, OPTION_SUPPRESS_GO_AHEAD}) {
                Send(negotiation.RequestLocal(opt));
                Send(negotiation.RequestRemote(opt));
            }
        }
        Say(TrFormat("{0} connected", {peer}));
    }

    int SocketError() const {
        int e = 0;
        socklen_t len = sizeof e;
        getsockopt(client, SOL_SOCKET, SO_ERROR, &e, &len);
        return e;
    }

    // Why the client went: it left, or its link did (keep-alive unanswered).
    std::string Gone(int error) const {
        if (error == ETIMEDOUT)
            return TrFormat("{0} stopped answering (its link is gone); the board is free again", {peer});
        return TrFormat("{0} left", {peer});
    }

    void Drop(const std::string& why) {
        CloseFd(client);
        // What it sent that the board has not read goes unanswered.
        if (slave >= 0) board->ForgetReplies();
        CloseFd(slave);
        toClient.Release();
        toSlave.Release();
        decoder = Decoder();
        negotiation = telnet::Options();
        board->SetNegotiatedLine(std::nullopt);
        Say(why);
    }

    // Applies one Com Port Control command and answers with what now holds.
    void OnComPort(const ComPortMessage& m) {
        termios t{};
        tcgetattr(slave, &t);
        const std::uint8_t reply = m.command + SERVER_REPLY;
        switch (m.command) {
            case SET_BAUDRATE:
                if (m.value != 0 && BoardSpeed(m.value)) SetLineSpeed(slave, m.value);
                Send(SetBaudRate(reply, GetLineSpeed(slave)));
                break;
            case SET_DATASIZE:
                if (m.value >= 5 && m.value <= 8) {
                    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
                    t.c_cflag = (t.c_cflag & ~CSIZE) | sizes[m.value - 5];
                    tcsetattr(slave, TCSANOW, &t);
                }
                Send(ComPortCommand(reply, static_cast<std::uint8_t>(ReadLineSettings(slave).dataBits)));
                break;
            case SET_PARITY:
                if (m.value >= SET_PARITY_NONE && m.value <= SET_PARITY_EVEN) {
                    line.parityEnabled = line.parityCheck = m.value != SET_PARITY_NONE;
                    line.parityOdd = m.value == SET_PARITY_ODD;
                }
                Send(ComPortCommand(reply, !line.parityEnabled ? SET_PARITY_NONE
                                           : line.parityOdd   ? SET_PARITY_ODD
                                                              : SET_PARITY_EVEN));
                break;
            case SET_STOPSIZE:
                if (m.value == STOPSIZE_1 || m.value == STOPSIZE_2) {
                    t.c_cflag = m.value == STOPSIZE_2 ? (t.c_cflag | CSTOPB) : (t.c_cflag & ~CSTOPB);
                    tcsetattr(slave, TCSANOW, &t);
                }
                Send(ComPortCommand(reply, (ReadLineSettings(slave).twoStopBits ? STOPSIZE_2 : STOPSIZE_1)));
                break;
            case SET_CONTROL:
                if (m.value == CONTROL_NO_FLOW || m.value == CONTROL_XON_XOFF) {
                    if (m.value == CONTROL_XON_XOFF)
                        t.c_iflag |= IXON | IXOFF;
                    else
                        t.c_iflag &= ~(IXON | IXOFF);
                    tcsetattr(slave, TCSANOW, &t);
                }
                if (m.value == 0 || m.value == CONTROL_NO_FLOW || m.value == CONTROL_XON_XOFF)
                    Send(ComPortCommand(reply, ReadLineSettings(slave).xonXoffOut ? CONTROL_XON_XOFF : CONTROL_NO_FLOW));
                else
                    Send(ComPortCommand(reply, static_cast<std::uint8_t>(m.value)));  // modem lines: as asked
                break;
            case PURGE_DATA:
                if (m.value == PURGE_RECEIVE || m.value == PURGE_BOTH) {
                    tcflush(slave, TCIFLUSH);
                    toClient.DropData();  // what the board sent that is not yet on its way
                }
                if (m.value == PURGE_TRANSMIT || m.value == PURGE_BOTH) {
                    tcflush(slave, TCOFLUSH);
                    toSlave.Clear();
                }
                Send(ComPortCommand(reply, static_cast<std::uint8_t>(m.value)));
                break;
            default: return;  // signature, masks and the rest: nothing to say
        }
        Show();
    }

    void FromClient() {
        std::uint8_t buf[1024];
        const ssize_t n = recv(client, buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return Drop(Gone(n < 0 ? errno : 0));
        if (n < 0) return;
        if (options.raw) {
            toSlave.Append(buf, static_cast<std::size_t>(n));
            return;
        }
        Bytes data;
        std::vector<Event> events;
        // Byte by byte: a command's effect (a purge) keeps its place among the data.
        for (ssize_t i = 0; i < n; ++i) {
            data.clear();
            events.clear();
            decoder.Feed(buf + i, 1, data, events);
            toSlave.Append(data.data(), data.size());
            for (const Event& e : events) {
                if (e.kind == Event::Kind::Negotiation) Send(negotiation.Receive(e.verb, e.option));
                if (const auto m = ParseComPort(e)) {
                    FlushToSlave();
                    OnComPort(*m);
                }
            }
        }
    }

    void FlushToSlave() {
        while (!toSlave.Empty() && slave >= 0) {
            const ssize_t w = write(slave, toSlave.Data(), toSlave.Size());
            if (w <= 0) return;
            toSlave.Consume(static_cast<std::size_t>(w));
        }
    }

    void FromSlave() {
        std::uint8_t buf[1024];
        const ssize_t n = read(slave, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return Drop(TrFormat("{0} cut off: the board's line hung up", {peer}));
        if (n < 0) return;
        if (options.raw) {
            toClient.AppendData(buf, static_cast<std::size_t>(n));
        } else {
            Bytes escaped;
            AppendEscaped(escaped, buf, static_cast<std::size_t>(n));
            toClient.AppendData(escaped.data(), escaped.size());
        }
    }

    void FlushToClient() {
        while (!toClient.Empty() && client >= 0) {
            const ssize_t w = send(client, toClient.Data(), toClient.Size(), MSG_NOSIGNAL);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && errno != EAGAIN) return Drop(Gone(errno));
            if (w <= 0) return;
            toClient.Consume(static_cast<std::size_t>(w));
        }
    }

    void Run() {
        while (!stop) {
            FlushToSlave();
            FlushToClient();
            // A side is read only while what it would add has room: the
            // client's bytes make data for the board and answers for the
            // client, the board's make data for the client.
            const bool clientRoom = toClient.Size() < kQueueLimit;
            const bool readClient = clientRoom && toSlave.Size() < kQueueLimit;
            pollfd fds[4] = {
                {wake, POLLIN, 0},
                {listener, POLLIN, 0},
                {client, static_cast<short>((readClient ? POLLIN : 0) | (toClient.Empty() ? 0 : POLLOUT)), 0},
                {slave, static_cast<short>((clientRoom ? POLLIN : 0) | (toSlave.Empty() ? 0 : POLLOUT)), 0}};
            if (poll(fds, 4, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[0].revents & POLLIN) continue;
            if (fds[1].revents & POLLIN) Accept();
            if (fds[2].fd >= 0 && client >= 0) {
                if (fds[2].revents & POLLIN)
                    FromClient();
                else if (fds[2].revents & (POLLHUP | POLLERR))
                    Drop(Gone(SocketError()));  // its link failed, or it is gone both ways
            }
            if (fds[3].fd >= 0 && slave >= 0) {
                if (fds[3].revents & POLLIN)
                    FromSlave();
                else if (fds[3].revents & (POLLHUP | POLLERR))
                    Drop(TrFormat("{0} cut off: the board's line hung up", {peer}));
            }
        }
    }
};

NetServer::NetServer() : impl_(std::make_unique<Impl>()) {}

std::unique_ptr<NetServer> NetServer::Start(VirtualBoard& board, Options options, std::string* error) {
    std::unique_ptr<NetServer> server(new NetServer());
    Impl& d = *server->impl_;
    d.board = &board;
    d.options = std::move(options);
    const ListenAddress& a = d.options.address;
    addrinfo hints{};
    hints.ai_family = a.host.empty() ? AF_INET6 : AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    if (const int r = getaddrinfo(a.host.empty() ? nullptr : a.host.c_str(), a.port.c_str(), &hints, &list); r != 0) {
        *error = CannotListen(a, gai_strerror(r));
        return nullptr;
    }
    int lastErrno = 0;
    for (addrinfo* ai = list; ai != nullptr && d.listener < 0; ai = ai->ai_next) {
        const int fd = socket(ai->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        const int one = 1, zero = 0;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // Taken over by each client's socket: seconds of the board's wire at
        // its fastest, not the megabytes the kernel would otherwise hold
        // for a client that does not read.
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSocketBuffer, sizeof kSocketBuffer);
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kSocketBuffer, sizeof kSocketBuffer);
        if (ai->ai_family == AF_INET6 && a.host.empty()) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
        if (bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && listen(fd, 4) == 0) {
            d.listener = fd;
        } else {
            lastErrno = errno;
            close(fd);
        }
    }
    freeaddrinfo(list);
    if (d.listener < 0) {
        *error = CannotListen(a, std::strerror(lastErrno));
        return nullptr;
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    getsockname(d.listener, reinterpret_cast<sockaddr*>(&bound), &len);
    const std::string where = Peer(bound);
    const std::string port = where.substr(where.rfind(':') + 1);
    std::string host = a.host.empty() ? "127.0.0.1" : a.host;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    d.url = (d.options.raw ? "socket://" : "rfc2217://") + host + ":" + port;
    d.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    d.thread = std::thread([&d] { d.Run(); });
    return server;
}

NetServer::~NetServer() {
    // Set before the write, so that the woken thread sees it.
    impl_->stop = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(impl_->wake, &one, sizeof one);
    if (impl_->thread.joinable()) impl_->thread.join();
    CloseFd(impl_->client);
    CloseFd(impl_->slave);
    CloseFd(impl_->listener);
    CloseFd(impl_->wake);
}

std::string NetServer::Url() const { return impl_->url; }

}  // namespace sim
