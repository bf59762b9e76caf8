#pragma once
// A virtual board as the program reaches it: its pty, or over loopback
// through the board's own server or ser2net in front of the pty.
#include <memory>
#include <ostream>
#include <string>

#include "sim/net_server.h"
#include "sim/virtual_board.h"
#include "tests/support/ser2net_server.h"

enum class Serving { Pty, Listen, Ser2net };
void PrintTo(Serving how, std::ostream* os);

struct ServedBoard {
    std::unique_ptr<sim::NetServer> listen;
    std::unique_ptr<Ser2netServer> ser2net;
    std::string name;   // what the program opens; empty when serving failed
    std::string error;  // why it failed
};

// rfc2217: Telnet Com Port Control on the network, else raw TCP.
ServedBoard ServeBoard(sim::VirtualBoard& board, Serving how, bool rfc2217 = true);
