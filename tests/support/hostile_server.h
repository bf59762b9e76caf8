#pragma once
// A port server on loopback that never lets an exchange finish: once the
// client has sent its line settings it keeps one kind of stream coming for
// as long as the client stays, one client after another.
#include <atomic>
#include <ostream>
#include <string>
#include <thread>

enum class Hostility {
    DataBeforeConfirming,   // data from the start, the settings never confirmed
    DataAfterConfirming,    // every setting and purge confirmed, then data
    EndlessSubnegotiation,  // confirmed, then IAC SB 44 whose payload never ends
    EndlessNop,             // confirmed, then IAC NOP after IAC NOP
    UnreadNegotiations,     // confirmed, then IAC DO 99 on end, reading nothing back
};
const char* NameOf(Hostility how);
inline void PrintTo(Hostility how, std::ostream* os) { *os << NameOf(how); }

class HostileServer {
public:
    explicit HostileServer(Hostility how);
    ~HostileServer();
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    bool Listening() const { return listener_ >= 0; }
    std::string Url() const;  // rfc2217://127.0.0.1:PORT
    std::string Host() const { return "127.0.0.1"; }
    std::string Port() const { return std::to_string(port_); }

private:
    void Serve();
    void Flood(int client);

    Hostility how_;
    int listener_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
