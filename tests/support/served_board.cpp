/*
 * Turns a board and a way of serving it into the name the program opens, keeping any server alive
 * in the returned value; on failure the name stays empty and the error says why.
 */
#include "tests/support/served_board.h"

ServedBoard ServeBoard(sim::VirtualBoard& board, Serving how, bool rfc2217) {
    ServedBoard s;
    switch (how) {
        case Serving::Pty: s.name = board.SlavePath(); break;
        case Serving::Listen:
            // NetServer's flag has the opposite sense, hence the negation.
            s.listen = sim::NetServer::Start(board, {{"127.0.0.1", "0"}, !rfc2217, {}}, &s.error);
            if (s.listen) s.name = s.listen->Url();
            break;
        case Serving::Ser2net:
            s.ser2net = Ser2netServer::Start(board.SlavePath(), rfc2217, &s.error);
            if (s.ser2net) s.name = s.ser2net->Url();
            break;
    }
    return s;
}

void PrintTo(Serving how, std::ostream* os) {
    // Indexed by the enumerator's value, so the order must follow Serving.
    const char* names[] = {"pty", "listen", "ser2net"};
    *os << names[static_cast<int>(how)];
}
