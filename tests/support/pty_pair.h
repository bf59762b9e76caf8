#pragma once
// A bare pseudo-terminal for tests of the port itself, with the test as the
// far end. Protocol tests use the virtual board instead.
#include <string>
#include <vector>

struct PtyPair {
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    void CloseMaster();

    int master = -1;
    std::string slavePath;
};

// This process's open descriptors by number, sorted, to see leaks.
std::vector<std::string> OpenDescriptors();
