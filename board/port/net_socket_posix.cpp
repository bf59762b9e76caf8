// Sockets on POSIX for network ports.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/port/net_socket.h"

// Copies the addresses out of the resolver's list before that list is freed, so the caller owns
// what it gets. A failed lookup leaves *found as it was.
bool ResolveAddresses(const std::string& host, const std::string& service, bool numericOnly,
                      std::vector<NetAddress>* found) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver may list the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    // The service must be a port number: "4000" passes, "telnet" fails. AI_NUMERICHOST keeps the
    // call from asking a name server; AI_ADDRCONFIG leaves out address families this machine has
    // no address for.
    hints.ai_flags = AI_NUMERICSERV | (numericOnly ? AI_NUMERICHOST : AI_ADDRCONFIG);
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0) return false;
    *found = AddressesOf(list);
    freeaddrinfo(list);
    return !found->empty();
}

namespace {

// Sorts errno values into the kinds the diagnosis has words for; a code not listed here counts as
// a lost connection.
NetFailure FailureOf(int error) {
    switch (error) {
        case ECONNREFUSED: return NetFailure::Refused;
        case ETIMEDOUT: return NetFailure::TimedOut;
        case ENETUNREACH:
        case EHOSTUNREACH:
        case EADDRNOTAVAIL:
        case EAFNOSUPPORT: return NetFailure::Unreachable;
        default: return NetFailure::Lost;
    }
}

}  // namespace

NetSocketId ConnectSocket(const NetAddress& address, NetClock::time_point deadline, NetFailure* why) {
    const auto* sa = reinterpret_cast<const sockaddr*>(address.bytes.data());
    const int fd = socket(sa->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *why = FailureOf(errno);
        return kNoSocket;
    }
    // close may change errno, so the error comes in by value and is put back afterwards; *why and
    // errno then tell the same story.
    auto fail = [&](int error) {
        close(fd);
        *why = FailureOf(error);
        errno = error;
        return kNoSocket;
    };
    if (connect(fd, sa, static_cast<socklen_t>(address.bytes.size())) != 0) {
        // Both codes mean the attempt goes on in the background, so the poll below waits for its
        // end.
        if (errno != EINPROGRESS && errno != EINTR) return fail(errno);
        int r;
        pollfd p{fd, POLLOUT, 0};
        // A signal cuts the wait short. The remaining time is worked out anew on each turn, so
        // repeated signals do not stretch the deadline.
        while ((r = poll(&p, 1, RemainingMs(deadline))) < 0 && errno == EINTR) {
        }
        if (r == 0) return fail(ETIMEDOUT);
        // Writable means settled, not connected: SO_ERROR holds the outcome, 0 for a connection
        // or, say, ECONNREFUSED for a refusal.
        int error = 0;
        socklen_t len = sizeof error;
        if (r < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return fail(errno);
        if (error != 0) return fail(error);
    }
    // One byte, one reply: nothing may wait to fill a segment.
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

void CloseSocket(NetSocketId s) {
    if (s != kNoSocket) close(static_cast<int>(s));
}

SocketIo SendSome(NetSocketId s, const std::uint8_t* data, std::size_t size, std::size_t* count) {
    *count = 0;
    for (;;) {
        // With MSG_NOSIGNAL a send to a closed peer fails with EPIPE; otherwise SIGPIPE would by
        // default end the process.
        const ssize_t n = send(static_cast<int>(s), data, size, MSG_NOSIGNAL);
        if (n >= 0) {
            *count = static_cast<std::size_t>(n);
            return SocketIo::Done;
        }
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? SocketIo::WouldBlock : SocketIo::Failed;
    }
}

SocketIo ReceiveSome(NetSocketId s, std::uint8_t* data, std::size_t size, std::size_t* count) {
    *count = 0;
    for (;;) {
        const ssize_t n = recv(static_cast<int>(s), data, size, 0);
        if (n > 0) {
            *count = static_cast<std::size_t>(n);
            return SocketIo::Done;
        }
        // The peer ended the stream in order. A request for zero bytes can read the same, so ask
        // for at least one.
        if (n == 0) return SocketIo::Closed;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? SocketIo::WouldBlock : SocketIo::Failed;
    }
}

int WaitSocket(NetSocketId s, bool forWrite, NetClock::time_point deadline) {
    for (;;) {
        pollfd p{static_cast<int>(s), static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
        const int r = poll(&p, 1, RemainingMs(deadline));
        if (r < 0 && errno == EINTR) continue;
        // poll counts a descriptor that is not open as ready (r is 1), so it has to be caught
        // before the return below.
        if (r < 0 || (p.revents & POLLNVAL)) return -1;
        // An error or hang-up is reported by the next send or receive.
        return r > 0 ? 1 : 0;
    }
}

// None leaves errno as it was. NotResolved and Unreachable both become EHOSTUNREACH, so errno
// alone cannot tell them apart.
void SetNetLastError(NetFailure failure) {
    switch (failure) {
        case NetFailure::None: break;
        case NetFailure::NotResolved: errno = EHOSTUNREACH; break;
        case NetFailure::Refused: errno = ECONNREFUSED; break;
        case NetFailure::Unreachable: errno = EHOSTUNREACH; break;
        case NetFailure::TimedOut: errno = ETIMEDOUT; break;
        case NetFailure::SettingsRefused: errno = EINVAL; break;
        case NetFailure::NotConfirmed: errno = EPROTO; break;
        // Turned away in words: closed, as far as the caller goes.
        case NetFailure::Lost:
        case NetFailure::Busy:
        case NetFailure::BoardUnplugged: errno = ECONNRESET; break;
    }
}

// The line keeps the socket; the handle only names it.
HANDLE NetHandleFor(NetSocketId s) { return HANDLE{static_cast<int>(s)}; }

// Nothing to release: the handle holds the socket's own descriptor number, which CloseSocket
// closes.
void ReleaseNetHandle(HANDLE) {}

bool HandleOrder::operator()(HANDLE a, HANDLE b) const { return a.fd < b.fd; }
