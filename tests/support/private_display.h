#pragma once
// A display of this process's own (Xvfb picks a free number), so that
// windows of tests running in parallel never cover each other or take each
// other's keys, and the tests need no display from whoever runs them. Falls
// back to the display already set when no Xvfb can be started.
// PELIDROME_TEST_WINDOW_MANAGER=openbox (or another manager's command) runs
// that window manager on it, for tests of what a manager does to windows.
#include <sys/types.h>

#include <string>

class PrivateDisplay {
public:
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // Once the toolkit has opened the display: a lost connection to the X
    // server ends the process with a message saying so (the toolkit's own
    // handler ends it silently), and whether our Xvfb is still running.
    void ReportLostConnection();

private:
    std::string Start();
    bool StartWindowManager(const std::string& display, const char* command);
    void Stop();

    pid_t pid_ = -1;
    pid_t windowManager_ = -1;
};
