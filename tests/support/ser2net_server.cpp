/*
 * Runs a real ser2net on a loopback port and proves that the listener found there belongs to the
 * child just started. A port is picked by binding to port 0 and closing again, so nothing reserves
 * it until ser2net binds. Each attempt therefore writes a new configuration, starts the process
 * and polls the kernel's socket table until the port's listener appears. The listener's inode is
 * then looked up among the child's descriptors, and a mismatch leads to another port. The object
 * owns the process and its directory, and the destructor ends the first before removing the
 * second.
 */
#include "tests/support/ser2net_server.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using namespace std::chrono_literals;

namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    return a;
}

// The inode of the socket listening on 127.0.0.1:port, from /proc/net/tcp;
// 0 when none.
unsigned long ListenerInode(int port) {
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    std::getline(tcp, line);  // the heading
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    while (std::getline(tcp, line)) {
        char local[64], remote[64], state[8];
        // Skipped fields (%*s) do not count towards sscanf's result, so a full match gives 4.
        // State "0A" is LISTEN; without that test an established connection on the same port could
        // match.
        unsigned long inode = 0;
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode
        if (std::sscanf(line.c_str(), "%*s %63s %63s %7s %*s %*s %*s %*s %*s %lu", local, remote, state, &inode) == 4 &&
            std::string(local) == wanted && std::string(state) == "0A")
            return inode;
    }
    return 0;
}

// True when process pid holds the socket: another test's ser2net may have
// taken the same free port a moment before ours tried.
bool HoldsSocket(pid_t pid, unsigned long inode) {
    // Links under /proc/PID/fd read like "socket:[12345]" for sockets, with the same inode number
    // as in /proc/net/tcp.
    const std::string want = "socket:[" + std::to_string(inode) + "]";
    std::error_code ec;
    // With ec given, a process that has already gone yields an empty listing and so false, not an
    // exception.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(fd.path(), linkError).string() == want) return true;
    }
    return false;
}

}  // namespace

// Returns 0 when the bind or the lookup of the chosen port fails.
int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(0);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// Unlike FreeLoopbackPort, this keeps the socket open, so the port stays taken until the caller
// closes the returned descriptor. *port is written only on success.
int ListenOnLoopback(int* port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(0);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

std::unique_ptr<Ser2netServer> Ser2netServer::Start(const std::string& device, bool rfc2217, std::string* error) {
    // The constructor is private, so std::make_unique cannot be used here.
    std::unique_ptr<Ser2netServer> s(new Ser2netServer());
    char dir[] = "/tmp/pelidrome-ser2net-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        *error = "mkdtemp failed";
        return nullptr;
    }
    // Set before anything else can fail, so that the destructor removes the directory on the error
    // return too.
    s->dir_ = dir;
    s->rfc2217_ = rfc2217;
    // Another test may take the port between our look and ser2net's bind.
    for (int attempt = 0; attempt < 10; ++attempt) {
        s->port_ = FreeLoopbackPort();
        const std::string config = s->dir_ + "/ser2net.yaml";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before ser2net reads it.
        std::ofstream(config) << "connection: &board\n"
                              << "  accepter: " << (rfc2217 ? "telnet(rfc2217),tcp" : "tcp") << ",127.0.0.1,"
                              << s->port_ << "\n"
                              << "  connector: serialdev," << device << ",38400e81,local\n"
                              // Sent at once, not gathered for a few ms: one byte, one reply.
                              << "  options:\n"
                              << "    chardelay: false\n";
        ChildOptions options;
        options.stdoutFile = s->dir_ + "/ser2net.log";
        // -n keeps ser2net in the foreground; if it detached, Pid() would name a process that no
        // longer holds the socket.
        s->process_ = std::make_unique<ChildProcess>(
            "/usr/sbin/ser2net",
            std::vector<std::string>{"-n", "-d", "-c", config, "-P", s->dir_ + "/ser2net.pid"}, options);
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (const unsigned long inode = ListenerInode(s->port_); inode != 0) {
                if (HoldsSocket(s->process_->Pid(), inode)) return s;
                break;  // someone else's: try another port
            }
            // A wait of 0 ms only asks whether the child has ended; -1 means that it is still
            // running.
            if (s->process_->Wait(0ms) != -1) break;  // it ended: the port was taken
            std::this_thread::sleep_for(10ms);
        }
        s->process_.reset();
    }
    // Shows the output file as the attempts left it, so the caller sees ser2net's own reason.
    std::ifstream log(s->dir_ + "/ser2net.log");
    *error = "ser2net did not start: " + std::string(std::istreambuf_iterator<char>(log), {});
    return nullptr;
}

Ser2netServer::~Ser2netServer() {
    if (process_) {
        process_->Signal(SIGTERM);
        // Three seconds to end by itself after SIGTERM, then it is killed, so a stuck server
        // cannot hang the test.
        if (process_->Wait(3000ms) == -1) process_->Kill();
        process_.reset();
    }
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ignored);
}

std::string Ser2netServer::Url() const {
    return std::string(rfc2217_ ? "rfc2217" : "socket") + "://127.0.0.1:" + std::to_string(port_);
}
