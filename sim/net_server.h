#pragma once
// The virtual board served over TCP (pelidrome-board --listen): RFC 2217, the
// client setting the line, or raw bytes. One client at a time; it is bridged
// to the board's pty, whose settings follow what the client negotiates.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sim/virtual_board.h"

namespace sim {

struct ListenAddress {
    std::string host;  // empty: every interface
    std::string port;  // "0": one the system picks
};

// "[HOST:]PORT", HOST a name, an IPv4 address or [IPv6]; nullopt otherwise.
std::optional<ListenAddress> ParseListenAddress(std::string_view text);

class NetServer {
public:
    struct Options {
        ListenAddress address;
        bool raw = false;
        // Told on the server's thread what happened: a client came, went,
        // or was refused.
        std::function<void(const std::string&)> say;
    };

    // Listens; nullptr with the reason in *error.
    static std::unique_ptr<NetServer> Start(VirtualBoard& board, Options options, std::string* error);
    ~NetServer();
    NetServer(const NetServer&) = delete;
    NetServer& operator=(const NetServer&) = delete;

    // The URL a client opens, with the port actually bound.
    std::string Url() const;

private:
    NetServer();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
