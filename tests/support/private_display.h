#pragma once
// A display of this process's own (Xvfb picks a free number), so that
// windows of tests running in parallel never cover each other or take each
// other's keys, and the tests need no display from whoever runs them. Falls
// back to the display already set when no Xvfb can be started.
#include <sys/types.h>

#include <string>

class PrivateDisplay {
public:
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

private:
    std::string Start();
    void Stop();

    pid_t pid_ = -1;
};
