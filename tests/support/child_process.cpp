/*
 * Forks and execs a program with its three standard streams on pipes, then gathers what it writes
 * into two strings. Reading happens only inside the waiting calls, which share Collect, so output
 * grows while WaitForOutput or Wait runs. Wait and Kill both finish through Ended, which records
 * the status and the duration and drains the pipes. A pid_ of -1 means no process to signal or
 * reap, and a descriptor of -1 means that stream is closed.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "tests/support/as_nobody.h"

namespace {

// The -1 makes a second close harmless and also takes the descriptor out of polling, since poll
// skips negative ones.
void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const ChildOptions& options) {
    int in[2], out[2], err[2];
    // Close-on-exec: the child must not hold our ends, or closing them tells it nothing.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    start_ = std::chrono::steady_clock::now();
    pid_ = fork();
    if (pid_ == 0) {
        // dup2 copies do not inherit close-on-exec, so exactly these standard streams survive
        // execv while the original pipe ends close.
        dup2(in[0], 0);
        if (options.stdoutFile.empty()) {
            dup2(out[1], 1);
        } else {
            const int f = open(options.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(f, 1);
        }
        dup2(err[1], 2);
        for (const auto& name : options.unset) unsetenv(name.c_str());
        for (const auto& [name, value] : options.set) setenv(name.c_str(), value.c_str(), 1);
        // Comes after the output file is opened, so that file is created with the parent's rights.
        // Exit code 126 means the user could not be changed, 127 that the program could not be
        // executed; _exit leaves the stdio buffers copied from the parent unflushed.
        if (options.asNobody && !BecomeNobody()) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent must give up the child's ends: while it held a write end itself, reading would
    // never reach end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    CloseFd(in_);
    CloseFd(out_);
    CloseFd(err_);
}

// A pipe may take only part of the text, so writing goes on from the count done. Empty text
// succeeds even after the input is closed; other text then fails.
bool ChildProcess::Input(const std::string& text) {
    std::size_t done = 0;
    while (in_ >= 0 && done < text.size()) {
        const ssize_t n = write(in_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return done == text.size();
}

void ChildProcess::CloseInput() { CloseFd(in_); }

void ChildProcess::CloseStdout() { CloseFd(out_); }

void ChildProcess::Signal(int signo) {
    if (pid_ > 0) kill(pid_, signo);
}

void ChildProcess::Collect(std::chrono::milliseconds timeout) {
    // With nothing left to poll, sleeping keeps the loop in Wait from spinning.
    if (out_ < 0 && err_ < 0) {
        std::this_thread::sleep_for(timeout);
        return;
    }
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(timeout.count())) <= 0) return;
    int* fd[2] = {&out_, &err_};
    std::string* into[2] = {&stdout_, &stderr_};
    for (int i = 0; i < 2; ++i) {
        // A hang-up can be reported without readable data; the read then returns 0 and the
        // descriptor is closed. At most 4096 bytes per pipe are taken in one call.
        if (*fd[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[4096];
        const ssize_t n = read(*fd[i], buf, sizeof buf);
        if (n > 0)
            into[i]->append(buf, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            CloseFd(*fd[i]);
    }
}

bool ChildProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + timeout;
    // Searches all output so far, so text read earlier counts at once and text split between two
    // reads is still found. A closed stdout ends the wait before the timeout.
    while (stdout_.find(text) == std::string::npos) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0 || out_ < 0) return false;
        Collect(left);
    }
    return true;
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return status_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The end is seen by waitpid, not by the pipes closing: a helper the child
    // started may keep them open.
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        // Reading while waiting also keeps the child from blocking on a full pipe, which would
        // stop it from ever ending.
        Collect(std::chrono::milliseconds(10));
    }
    return Ended(status);
}

int ChildProcess::Kill() {
    if (pid_ <= 0) return status_;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    return Ended(status);
}

// The pid is forgotten first, because once reaped its number may belong to another process. The
// duration is taken before draining, which may last up to about 200 ms when a helper holds a pipe
// open.
int ChildProcess::Ended(int status) {
    using namespace std::chrono;
    pid_ = -1;
    status_ = status;
    took_ = duration_cast<milliseconds>(steady_clock::now() - start_);
    const auto drained = steady_clock::now() + milliseconds(200);
    while ((out_ >= 0 || err_ >= 0) && steady_clock::now() < drained) Collect(milliseconds(20));
    return status_;
}
