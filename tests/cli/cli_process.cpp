#include "tests/cli/cli_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace clitest {

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0 && errno != EINTR) return;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
}

}  // namespace

CliProcess::CliProcess(const std::vector<std::string>& args, const std::string& input, const std::string& stdoutFile,
                       bool asNobody) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    start_ = std::chrono::steady_clock::now();
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        if (stdoutFile.empty()) {
            dup2(out[1], 1);
        } else {
            const int f = open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(f, 1);
        }
        dup2(err[1], 2);
        if (asNobody && (setgroups(0, nullptr) != 0 || setgid(kNoGroup) != 0 || setuid(kNobody) != 0)) _exit(126);
        std::vector<char*> argv{const_cast<char*>(PELIDROMECTL_BINARY)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Small inputs only: they fit the pipe, so this cannot block.
    WriteAll(in[1], input);
    close(in[1]);
    out_ = out[0];
    err_ = err[0];
}

CliProcess::~CliProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
}

void CliProcess::Signal(int signo) {
    if (pid_ > 0) kill(pid_, signo);
}

Outcome CliProcess::Wait(std::chrono::milliseconds timeout) {
    using namespace std::chrono;
    Outcome o;
    const auto deadline = start_ + timeout;
    bool killed = false;
    while (out_ >= 0 || err_ >= 0) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0 && !killed) {
            kill(pid_, SIGKILL);
            killed = true;
        }
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (poll(fds, 2, left > 0 ? static_cast<int>(left) : 100) < 0 && errno != EINTR) break;
        int* fd[2] = {&out_, &err_};
        std::string* into[2] = {&o.out, &o.err};
        for (int i = 0; i < 2; ++i) {
            if (*fd[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t n = read(*fd[i], buf, sizeof buf);
            if (n > 0) {
                into[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(*fd[i]);
                *fd[i] = -1;
            }
        }
    }
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
        pid_ = -1;
        o.exited = !killed && WIFEXITED(status);
        if (WIFEXITED(status)) o.code = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
    }
    o.took = duration_cast<milliseconds>(steady_clock::now() - start_);
    return o;
}

Outcome RunCli(const std::vector<std::string>& args, const std::string& input) {
    CliProcess p(args, input);
    return p.Wait();
}

}  // namespace clitest

namespace clitest {

Outcome RunCliAsNobody(const std::vector<std::string>& args) {
    CliProcess p(args, "", "", true);
    return p.Wait();
}

}  // namespace clitest
