#pragma once
// The per-user port directory, which both ends of the wire read: a virtual
// board registers its COMn there, the program opens what it finds. POSIX only.
#include <string>
#include <string_view>

// $XDG_RUNTIME_DIR/pelidrome, or /tmp/pelidrome-<uid> without XDG_RUNTIME_DIR.
std::string UserPortDirectory();

// True when dir is a real directory owned by this user and closed to others
// (mode 0700): only then may its entries be trusted.
bool PortDirectoryTrusted(const std::string& dir);

// What a port directory entry is. A virtual board's registration is the link
// COMn -> its pty plus COMn.lock, which the board keeps locked (an OFD write
// lock) and which names the same pty, for as long as it runs: the lock dies
// with the process, so a board killed outright leaves a Stale entry behind,
// never one that reaches whatever terminal gets its pty number next.
enum class RegistrationState {
    Absent,   // no entry
    Live,     // a running board's registration
    Stale,    // a registration whose board is gone, or a link to a pty
              // (present or not) with no live registration behind it
    Mapping,  // the user's own link to a serial device (no lock, not a pty),
              // or a dangling one: an adapter that is unplugged
    Foreign,  // anything else (a file, a directory, a link to a node that is
              // no serial port): ignored, never opened
};

// The lock file beside an entry: entry + ".lock".
std::string RegistrationLockPath(const std::string& entry);

// The state of the entry at path (e.g. UserPortDirectory() + "/COM1").
RegistrationState EntryRegistrationState(const std::string& entry);

// The state of "COMn" in the user's port directory; Absent when the name is
// not a COM name or the directory is not trusted.
RegistrationState PortRegistrationState(std::string_view name);
