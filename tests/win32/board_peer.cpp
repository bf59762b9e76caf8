/*
 * Sends request lines to the peer over one TCP connection that lasts as long as the process, and
 * splits each reply into text or error. The connection is made on the first request. Keeping it
 * open matters, as the peer drops its board when a client disconnects.
 */
#include "board_peer.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace board_peer {

namespace {

SOCKET Connect(std::string* error) {
    // Set only after a successful connect, so a failed attempt is tried afresh by the next
    // request.
    static SOCKET s = INVALID_SOCKET;
    if (s != INVALID_SOCKET) return s;
    const char* port = std::getenv("PELIDROME_WINE_PEER");
    if (port == nullptr) {
        *error = "PELIDROME_WINE_PEER is not set (run through tools/test-wine.sh)";
        return INVALID_SOCKET;
    }
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        *error = "WSAStartup failed";
        return INVALID_SOCKET;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(std::atoi(port)));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    SOCKET c = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (c == INVALID_SOCKET || connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        *error = "cannot reach the peer on port " + std::string(port);
        if (c != INVALID_SOCKET) closesocket(c);
        return INVALID_SOCKET;
    }
    s = c;
    return s;
}

}  // namespace

std::optional<std::string> Ask(const std::string& request, std::string* error) {
    const SOCKET s = Connect(error);
    if (s == INVALID_SOCKET) return std::nullopt;
    const std::string line = request + "\n";
    if (send(s, line.data(), static_cast<int>(line.size()), 0) != static_cast<int>(line.size())) {
        *error = "send failed";
        return std::nullopt;
    }
    std::string reply;
    // Read byte by byte up to the newline, so nothing past the reply is taken and no buffer has to
    // be kept between calls.
    char c = 0;
    while (recv(s, &c, 1, 0) == 1 && c != '\n') reply += c;
    // "ok 4142" gives "4142"; a bare "ok" has no text to cut and gives an empty string, which is
    // still a success.
    if (reply.rfind("ok", 0) == 0) return reply.size() > 3 ? reply.substr(3) : std::string();
    *error = reply.empty() ? "no reply from the peer" : reply;
    return std::nullopt;
}

std::string Ask(const std::string& request) {
    std::string error;
    const auto reply = Ask(request, &error);
    // A non-fatal failure: the test goes on with "", so callers that need the answer must check
    // it.
    if (!reply) ADD_FAILURE() << "peer: " << request << ": " << error;
    return reply.value_or("");
}

}  // namespace board_peer
