#pragma once

// A file descriptor wrapped so that it cannot be mixed up with other ints.
struct HANDLE {
    int fd = -1;
    bool lowLatencySet = false;  // the open set ASYNC_LOW_LATENCY; the close clears it
    friend constexpr bool operator==(HANDLE a, HANDLE b) { return a.fd == b.fd; }
};

inline constexpr HANDLE INVALID_HANDLE_VALUE{-1};

using BOOL = int;
