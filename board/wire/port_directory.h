#pragma once
// The per-user port directory, which both ends of the wire read: a virtual
// board registers its COMn there, the program opens what it finds. POSIX only.
#include <string>
#include <string_view>

#include "board/wire/registration.h"

// $XDG_RUNTIME_DIR/pelidrome, or /tmp/pelidrome-<uid> without XDG_RUNTIME_DIR.
std::string UserPortDirectory();

// True when dir is a real directory owned by this user and closed to others
// (mode 0700): only then may its entries be trusted.
bool PortDirectoryTrusted(const std::string& dir);

// The lock file beside an entry: entry + ".lock".
std::string RegistrationLockPath(const std::string& entry);

// The state of the entry at path (e.g. UserPortDirectory() + "/COM1").
Registration EntryRegistrationState(const std::string& entry);

// The state of "COMn" in the user's port directory; None when the name is
// not a COM name or the directory is not trusted.
Registration PortRegistrationState(std::string_view name);
