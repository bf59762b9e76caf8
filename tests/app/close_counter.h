#pragma once
// Counts close() of devices (and of descriptors already closed) per
// descriptor in this process, to see how often the dialog closes its port.
// Linking this file replaces close() for the whole program.

// Forgets every count so far.
void ResetCloseCounts();

// How often `fd` was closed since the last reset (0 for a descriptor out of
// the counted range).
int CloseCount(int fd);
