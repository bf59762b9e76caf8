/*
 * Decides whether a listen address can be reached from outside by resolving the host with a
 * listener's hints and testing each result for loopback.
 */
#include "sim/listen_scope.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace sim {

namespace {

bool IsLoopback(const sockaddr* sa) {
    if (sa->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr) >> 24) == 127;
    if (sa->sa_family != AF_INET6) return false;
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&a)) return true;
    return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
}

}  // namespace

bool ReachableFromOtherMachines(const ListenAddress& address) {
    if (address.host.empty()) return true;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    if (getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &list) != 0) return true;
    // An empty list counts as reachable; otherwise one address outside loopback is enough.
    bool reachable = list == nullptr;
    for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next)
        if (!IsLoopback(ai->ai_addr)) reachable = true;
    freeaddrinfo(list);
    return reachable;
}

}  // namespace sim
