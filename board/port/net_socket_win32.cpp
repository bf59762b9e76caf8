// Winsock for network ports.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "board/port/net_socket.h"

namespace {

// Winsock calls fail until WSAStartup has succeeded. The static runs it once, on first use and
// under the language's lock for threads; a failure is remembered too and not tried again.
bool Started() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// The Winsock twin of the errno table: codes not listed count as a lost connection.
NetFailure FailureOf(int error) {
    switch (error) {
        case WSAECONNREFUSED: return NetFailure::Refused;
        case WSAETIMEDOUT: return NetFailure::TimedOut;
        case WSAENETUNREACH:
        case WSAEHOSTUNREACH:
        case WSAEADDRNOTAVAIL:
        case WSAEAFNOSUPPORT: return NetFailure::Unreachable;
        default: return NetFailure::Lost;
    }
}

// NetSocketId is signed and SOCKET is not; kNoSocket (-1) turns into INVALID_SOCKET, and the cast
// back in ConnectSocket undoes this one.
SOCKET Sock(NetSocketId s) { return static_cast<SOCKET>(s); }

}  // namespace

bool ResolveAddresses(const std::string& host, const std::string& service, bool numericOnly,
                      std::vector<NetAddress>* found) {
    if (!Started()) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | (numericOnly ? AI_NUMERICHOST : 0);
    addrinfo* list = nullptr;
    // On failure there is no list to free and *found is untouched.
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0) return false;
    *found = AddressesOf(list);
    freeaddrinfo(list);
    return !found->empty();
}

NetSocketId ConnectSocket(const NetAddress& address, NetClock::time_point deadline, NetFailure* why) {
    const auto* sa = reinterpret_cast<const sockaddr*>(address.bytes.data());
    // Started is asked here too, so connecting does not depend on an earlier ResolveAddresses.
    const SOCKET s = Started() ? socket(sa->sa_family, SOCK_STREAM, IPPROTO_TCP) : INVALID_SOCKET;
    if (s == INVALID_SOCKET) {
        *why = FailureOf(WSAGetLastError());
        return kNoSocket;
    }
    // closesocket may replace the thread's last error, so the code is passed by value and set
    // again for callers that read it.
    auto fail = [&](int error) {
        closesocket(s);
        *why = FailureOf(error);
        WSASetLastError(error);
        return kNoSocket;
    };
    u_long nonBlocking = 1;
    // Must come before connect, which would otherwise block for as long as the system likes, past
    // the deadline.
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) return fail(WSAGetLastError());
    if (connect(s, sa, static_cast<int>(address.bytes.size())) != 0) {
        // Winsock reports a connection under way as WSAEWOULDBLOCK, where POSIX says EINPROGRESS.
        if (WSAGetLastError() != WSAEWOULDBLOCK) return fail(WSAGetLastError());
        WSAPOLLFD p{s, POLLWRNORM, 0};
        const int r = WSAPoll(&p, 1, RemainingMs(deadline));
        if (r == 0) return fail(WSAETIMEDOUT);
        // The end of the wait does not say how the attempt went; SO_ERROR does, with 0 for
        // connected.
        int error = 0;
        int len = sizeof error;
        if (r < 0 || getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len) != 0)
            return fail(WSAGetLastError());
        if (error != 0) return fail(error);
    }
    // One byte, one reply: nothing may wait to fill a segment.
    const BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return static_cast<NetSocketId>(s);
}

void CloseSocket(NetSocketId s) {
    if (s != kNoSocket) closesocket(Sock(s));
}

// Done may cover less than size: if 3 of 10 bytes fit, *count is 3 and the caller sends the other
// 7. The size goes to Winsock as an int, so it must fit one.
SocketIo SendSome(NetSocketId s, const std::uint8_t* data, std::size_t size, std::size_t* count) {
    *count = 0;
    const int n = send(Sock(s), reinterpret_cast<const char*>(data), static_cast<int>(size), 0);
    if (n >= 0) {
        *count = static_cast<std::size_t>(n);
        return SocketIo::Done;
    }
    return WSAGetLastError() == WSAEWOULDBLOCK ? SocketIo::WouldBlock : SocketIo::Failed;
}

SocketIo ReceiveSome(NetSocketId s, std::uint8_t* data, std::size_t size, std::size_t* count) {
    *count = 0;
    const int n = recv(Sock(s), reinterpret_cast<char*>(data), static_cast<int>(size), 0);
    if (n > 0) {
        *count = static_cast<std::size_t>(n);
        return SocketIo::Done;
    }
    // The peer closed its side in order; earlier data has been handed out by then.
    if (n == 0) return SocketIo::Closed;
    return WSAGetLastError() == WSAEWOULDBLOCK ? SocketIo::WouldBlock : SocketIo::Failed;
}

int WaitSocket(NetSocketId s, bool forWrite, NetClock::time_point deadline) {
    WSAPOLLFD p{Sock(s), static_cast<SHORT>(forWrite ? POLLWRNORM : POLLRDNORM), 0};
    const int r = WSAPoll(&p, 1, RemainingMs(deadline));
    // POLLNVAL marks a socket that is not valid, and such an entry still counts as ready in r.
    if (r < 0 || (p.revents & POLLNVAL)) return -1;
    return r > 0 ? 1 : 0;  // an error or hang-up is reported by the next call
}

// Sets the thread's last error, None leaving it alone. NotConfirmed shares WSAETIMEDOUT with
// TimedOut, so the code alone does not separate a silent server from missing confirmation.
void SetNetLastError(NetFailure failure) {
    switch (failure) {
        case NetFailure::None: break;
        case NetFailure::NotResolved: SetLastError(WSAHOST_NOT_FOUND); break;
        case NetFailure::Refused: SetLastError(WSAECONNREFUSED); break;
        case NetFailure::Unreachable: SetLastError(WSAEHOSTUNREACH); break;
        case NetFailure::TimedOut: SetLastError(WSAETIMEDOUT); break;
        case NetFailure::SettingsRefused: SetLastError(ERROR_INVALID_PARAMETER); break;
        case NetFailure::NotConfirmed: SetLastError(WSAETIMEDOUT); break;
        // Turned away in words: closed, as far as the caller goes.
        case NetFailure::Lost:
        case NetFailure::Busy:
        case NetFailure::BoardUnplugged: SetLastError(WSAECONNRESET); break;
    }
}

// The socket is not looked at: the event is a distinct value to know the line by. It is
// manual-reset, starts unsignalled and belongs to the caller until ReleaseNetHandle.
HANDLE NetHandleFor(NetSocketId) {
    const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // CreateEvent fails with null, while file handles fail with INVALID_HANDLE_VALUE; callers get
    // the latter.
    return event != nullptr ? event : INVALID_HANDLE_VALUE;
}

// Closes the event and leaves the socket open; that one goes through CloseSocket.
void ReleaseNetHandle(HANDLE port) { CloseHandle(port); }

bool HandleOrder::operator()(HANDLE a, HANDLE b) const { return a < b; }
