#pragma once
// The virtual board's pseudo-terminal: the master it serves, and a slave
// descriptor of its own that keeps the master free of POLLHUP while the
// program's side is closed (and keeps the tty, with its flags, alive).
#include <string>

namespace sim {

struct PtyEnds {
    int master = -1;  // non-blocking
    int keptSlave = -1;
    std::string slavePath;

    // A fresh pair; false with errno set and nothing left open.
    bool Open();
    void Close();
};

// TIOCEXCL belongs to the tty, which our side keeps alive: a program that
// ends without undoing it (killed, say) leaves every later open by a normal
// user failing with EBUSY. Clears it; true when it was set.
bool UndoLeftExclusivity(const PtyEnds& pty);

}  // namespace sim
