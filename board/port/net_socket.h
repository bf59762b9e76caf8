#pragma once
// The sockets under NetLine, one file per platform (net_socket_posix.cpp,
// net_socket_win32.cpp). Non-blocking, with deadlines on a monotonic clock.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board/port/deadline.h"
#include "board/port/net_line.h"
#include "board/port_handle.h"

using NetClock = std::chrono::steady_clock;

struct NetAddress {
    std::vector<std::uint8_t> bytes;  // a sockaddr of its family
};

// The addresses of a getaddrinfo list (either platform's addrinfo).
template <typename AddrInfo>
std::vector<NetAddress> AddressesOf(const AddrInfo* list) {
    std::vector<NetAddress> found;
    for (const AddrInfo* a = list; a != nullptr; a = a->ai_next) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(a->ai_addr);
        found.push_back({std::vector<std::uint8_t>(p, p + a->ai_addrlen)});
    }
    return found;
}

// The host's addresses, blocking as long as the resolver takes; false with
// none. Numeric addresses only when numericOnly.
bool ResolveAddresses(const std::string& host, const std::string& service, bool numericOnly,
                      std::vector<NetAddress>* found);

using NetSocketId = std::intptr_t;
inline constexpr NetSocketId kNoSocket = -1;

// Connects to one address by the deadline, Nagle off. kNoSocket with *why.
NetSocketId ConnectSocket(const NetAddress& address, NetClock::time_point deadline, NetFailure* why);
void CloseSocket(NetSocketId s);

enum class SocketIo { Done, WouldBlock, Closed, Failed };
// Some bytes, without waiting; *count says how many.
SocketIo SendSome(NetSocketId s, const std::uint8_t* data, std::size_t size, std::size_t* count);
SocketIo ReceiveSome(NetSocketId s, std::uint8_t* data, std::size_t size, std::size_t* count);

// Waits until s can be read (or written), fails, or the deadline passes:
// 1 ready, 0 deadline, -1 failed.
int WaitSocket(NetSocketId s, bool forWrite, NetClock::time_point deadline);

// A handle standing for a network line whose socket is s: the descriptor on
// POSIX, an event of its own on Win32 (a socket is no file handle there).
HANDLE NetHandleFor(NetSocketId s);
void ReleaseNetHandle(HANDLE port);
// Orders handles for a map.
struct HandleOrder {
    bool operator()(HANDLE a, HANDLE b) const;
};

// Puts the platform's last error to what failure means (a lost connection
// reads as a gone line).
void SetNetLastError(NetFailure failure);
