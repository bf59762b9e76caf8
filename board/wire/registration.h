#pragma once
// What the per-user port directory's entry behind a COMn name is. A virtual
// board's registration is the link COMn -> its pty plus COMn.lock, which the
// board keeps locked (an OFD write lock) and which names the same pty, for as
// long as it runs: the lock dies with the process, so a board killed outright
// leaves a Stale entry behind, never one that reaches whatever terminal gets
// its pty number next.
enum class Registration {
    None,       // no entry (and always on Windows)
    Live,       // a running board's registration
    Unplugged,  // a running board whose line is unplugged: the name stays, its
                // device is gone, as a pulled adapter's
    Stale,      // a registration whose board is gone, or a link to a pty
                // (present or not) with no live registration behind it: not followed
    Mapping,    // the user's own link to a serial device (no lock, not a pty),
                // or a dangling one: an adapter that is unplugged
    Ignored,    // anything else (a file, a directory, a link to a node that is
                // no serial port): never opened
};

// What a running board's link and lock name while its line is unplugged: a
// name in the pty directory that the kernel never gives out, so the link
// leads nowhere, and a board killed meanwhile leaves a Stale entry as ever.
inline constexpr const char* kUnpluggedTarget = "/dev/pts/unplugged";
