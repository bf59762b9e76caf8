#pragma once
// ser2net (the port server Debian ships) in front of a device, on a free
// loopback port, with a configuration of the test's own.
#include <memory>
#include <string>

#include "tests/support/child_process.h"

class Ser2netServer {
public:
    // rfc2217: Telnet Com Port Control, else raw TCP. nullptr with *error.
    static std::unique_ptr<Ser2netServer> Start(const std::string& device, bool rfc2217, std::string* error);
    ~Ser2netServer();

    int Port() const { return port_; }
    // rfc2217://127.0.0.1:PORT or socket://127.0.0.1:PORT
    std::string Url() const;

private:
    Ser2netServer() = default;
    std::string dir_;
    int port_ = 0;
    bool rfc2217_ = true;
    std::unique_ptr<ChildProcess> process_;
};

// A loopback port nothing listens on as the call returns.
int FreeLoopbackPort();

// A socket listening on a free loopback port, which goes to *port; -1 on
// failure. Connections to it are taken by the kernel until its backlog is full.
int ListenOnLoopback(int* port);

