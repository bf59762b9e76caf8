#pragma once
// A program run as a user or a script would run it: its own process, its
// arguments and environment, standard input from the test, standard output
// and error read back.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

struct ChildOptions {
    std::vector<std::string> unset;                        // variables the child does not get
    std::vector<std::pair<std::string, std::string>> set;  // variables it gets with these values
    std::string stdoutFile;                                // empty: standard output to a pipe
    bool asNobody = false;                                 // as user nobody, without supplementary groups
};

class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const ChildOptions& options = {});
    ~ChildProcess();  // kills a process still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Input(const std::string& text);
    void CloseInput();
    void CloseStdout();
    void Signal(int signo);

    // Reads standard output until it contains text; false at the timeout.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout);
    // Collects the output until the process ends; its wait status, or -1
    // while it still runs at the timeout.
    int Wait(std::chrono::milliseconds timeout);
    // Ends it now; its wait status.
    int Kill();

    pid_t Pid() const { return pid_; }
    const std::string& Stdout() const { return stdout_; }
    const std::string& Stderr() const { return stderr_; }
    std::chrono::milliseconds Took() const { return took_; }  // from the start to the end

private:
    // Reads what is waiting on both pipes, for at most timeout.
    void Collect(std::chrono::milliseconds timeout);
    // After the end: the status kept, and what the child wrote last.
    int Ended(int status);

    pid_t pid_ = -1;
    int status_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string stdout_, stderr_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::milliseconds took_{0};
};
