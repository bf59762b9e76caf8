#pragma once
// pelidromectl run as a script would run it: its own process, arguments,
// standard input, and standard output to a pipe or a file.
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace clitest {

struct Outcome {
    bool exited = false;  // false: killed by a signal, or still running at the timeout
    int code = -1;        // exit status when exited
    int signal = 0;
    std::string out, err;
    std::chrono::milliseconds took{0};
};

class CliProcess {
public:
    // stdoutFile empty: standard output to a pipe, read into Outcome::out.
    // locale: LC_ALL for the tool (C: English, as the cases expect it).
    CliProcess(const std::vector<std::string>& args, const std::string& input = "", const std::string& stdoutFile = "",
               bool asNobody = false, const std::string& locale = "C");

    void Signal(int signo) { process_.Signal(signo); }
    // Collects the output until the process ends, killing it after timeout.
    Outcome Wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));

private:
    ChildProcess process_;
};

// Runs to the end through /bin/sh with a redirection of its standard output
// (">&-", ">> file", "> /dev/full").
Outcome RunCliRedirected(const std::vector<std::string>& args, const std::string& redirection,
                         const std::string& input = "");

// Runs to the end.
Outcome RunCli(const std::vector<std::string>& args, const std::string& input = "");

// Runs to the end as user nobody, without supplementary groups.
Outcome RunCliAsNobody(const std::vector<std::string>& args);

// Runs to the end with LC_ALL=locale.
Outcome RunCliIn(const std::string& locale, const std::vector<std::string>& args);

}  // namespace clitest
