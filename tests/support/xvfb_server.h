#pragma once
// An Xvfb of the test's own, on a display number it picks itself, so that
// concurrent runs never share one.
#include <sys/types.h>

#include <string>

struct XvfbServer {
    pid_t pid = -1;
    std::string display;  // ":n"; empty when it did not start
};

// screen as Xvfb takes it ("1280x1024x24"); the server's output goes to
// outputFd, or nowhere when it is negative. The server keeps running the same
// when its last client leaves.
XvfbServer StartXvfb(const char* screen, int outputFd);
