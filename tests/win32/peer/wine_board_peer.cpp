// The Linux side of the Windows tests: a virtual board on a pty that Wine's
// COM1 reaches through a symlink, and a TCP control line on 127.0.0.1 over
// which the tests under Wine start a fresh board, script its faults and read
// back what it saw. One request line, one reply line ("ok ..." or "error ...").
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sim/fault_spec.h"
#include "sim/open_watch.h"
#include "tests/support/hex_text.h"
#include "sim/virtual_board.h"
#include "tests/support/board_bytes.h"
#include "tests/support/served_board.h"

namespace {

class Peer {
public:
    explicit Peer(std::string link) : link_(std::move(link)) {}

    std::string Handle(const std::string& line) {
        std::istringstream in(line);
        std::string word, arg;
        in >> word >> arg;
        if (word == "board") return NewBoard();
        if (word == "handed") return Handed();
        if (!board_) return "error no board";
        if (word == "fault") {
            std::string error;
            const auto fault = sim::ParseFault(arg, &error);
            if (!fault) return "error " + error;
            board_->AddFault(*fault);
            return "ok";
        }
        if (word == "mode") {
            const auto mode = sim::ParseMode(arg);
            if (!mode) return "error unknown mode";
            board_->SetMode(*mode);
            return "ok";
        }
        if (word == "settings") {
            const sim::LineSettings s = board_->Settings();
            std::ostringstream out;
            out << "ok baud=" << s.baud << " bits=" << s.dataBits << " parenb=" << s.parityEnabled
                << " parodd=" << s.parityOdd << " inpck=" << s.parityCheck << " cstopb=" << s.twoStopBits
                << " ixon=" << s.xonXoffOut << " ixoff=" << s.xonXoffIn << " raw=" << s.raw;
            return out.str();
        }
        if (word == "received") return "ok " + hex_text::ToHex(testsupport::ReceivedBytes(*board_));
        if (word == "lcd") {
            const sim::DeviceState s = board_->State();
            return "ok " + hex_text::ToHex(s.line1) + " " + hex_text::ToHex(s.line2);
        }
        if (word == "send") {
            std::vector<std::uint8_t> bytes;
            if (!hex_text::FromHex(arg, &bytes)) return "error bad hex";
            board_->SendUnasked(bytes);
            return "ok";
        }
        if (word == "temperature") {
            char* end = nullptr;
            const double celsius = std::strtod(arg.c_str(), &end);
            if (arg.empty() || *end != '\0') return "error bad temperature";
            board_->SetTemperature(celsius);
            return "ok";
        }
        // How often anyone opened the board's pty since the board began. The
        // kernel queues an open as it happens, so one made by a process that
        // has ended is counted.
        if (word == "opens") {
            for (const sim::OpenWatch::Event e : watch_.Read()) opens_ += e == sim::OpenWatch::Event::Opened;
            return "ok " + std::to_string(opens_);
        }
        if (word == "outputs") {
            const std::uint8_t outputs = board_->State().outputs;
            return "ok " + hex_text::ToHex(std::vector<std::uint8_t>{outputs});
        }
        // The board served over loopback: its own RFC 2217 server, or ser2net
        // in front of its pty. The URL to open.
        if ((word == "listen" && arg.empty()) || word == "ser2net") {
            served_ = ServeBoard(*board_, word == "listen" ? Serving::Listen : Serving::Ser2net);
            return served_.name.empty() ? "error " + served_.error : "ok " + served_.name;
        }
        // The server back on the port it had, as a restarted one would be.
        if (word == "listen") {
            Unserve();
            served_.listen = sim::NetServer::Start(*board_, {{"127.0.0.1", arg}, false, {}}, &served_.error);
            if (served_.listen) served_.name = served_.listen->Url();
            return served_.name.empty() ? "error " + served_.error : "ok " + served_.name;
        }
        // The server gone: its client's connection is closed.
        if (word == "unserve") {
            Unserve();
            return "ok";
        }
        if (word == "hangup") {
            board_->HangUp();
            return "ok";
        }
        // The cable pulled, and COM1 leads nowhere until it is plugged in
        // again: the number of a closed pty is soon another program's.
        if (word == "pull") {
            board_->HangUp();
            return Link(link_ + ".unplugged");
        }
        // The cable back in: a fresh pty, which COM1 leads to again.
        if (word == "plugin") {
            std::string error;
            if (!board_->PlugIn(&error)) return "error " + error;
            return Watched(Link(board_->SlavePath()));
        }
        if (word == "latency") {
            board_->SetReplyLatency(std::chrono::milliseconds(std::atoi(arg.c_str())));
            return "ok";
        }
        if (word == "clear") {
            board_->ClearTrace();
            board_->ClearFaults();
            return "ok";
        }
        return "error unknown request \"" + word + "\"";
    }

    // Run after each client, so the next one has to ask for a board of its own. The link stays in
    // place until the next NewBoard renames over it.
    void Reset() {
        Unserve();
        board_.reset();
    }

private:
    // The frame bits of every tcsetattr Wine made on the board's pty, oldest
    // first, separated by ";" (tests/win32/peer/line_recorder.cpp).
    static std::string Handed() {
        const char* path = std::getenv("PELIDROME_HANDED_SETTINGS");
        if (path == nullptr) return "error PELIDROME_HANDED_SETTINGS not set";
        std::ifstream in(path);
        // Two recorded lines "a" and "b" become "a;b", which keeps the reply on one line as the
        // protocol requires.
        std::string all, line;
        while (std::getline(in, line)) all += (all.empty() ? "" : ";") + line;
        if (all.empty()) return "error nothing handed to tcsetattr yet";
        return "ok " + all;
    }

    std::string NewBoard() {
        if (const char* handed = std::getenv("PELIDROME_HANDED_SETTINGS")) unlink(handed);
        Unserve();
        board_.reset();  // its pty goes, so settings cannot carry over
        board_ = sim::VirtualBoard::Create();
        if (!board_) return std::string("error pty: ") + std::strerror(errno);
        return Watched(Link(board_->SlavePath()));
    }

    // Counts the program's opens of the board's pty from now on.
    std::string Watched(const std::string& linked) {
        if (linked.rfind("ok", 0) != 0) return linked;
        opens_ = 0;
        if (!watch_.Watch(board_->SlavePath())) return std::string("error watch: ") + std::strerror(errno);
        return linked;
    }

    // Points COM1's symlink at target.
    std::string Link(const std::string& target) {
        const std::string tmp = link_ + ".new";
        unlink(tmp.c_str());
        if (symlink(target.c_str(), tmp.c_str()) != 0 || rename(tmp.c_str(), link_.c_str()) != 0)
            return std::string("error link: ") + std::strerror(errno);
        return "ok " + target;
    }

    // Assigning an empty ServedBoard destroys the server it held and clears the name and error.
    void Unserve() { served_ = {}; }

    std::string link_;
    std::unique_ptr<sim::VirtualBoard> board_;
    ServedBoard served_;
    sim::OpenWatch watch_;
    int opens_ = 0;
};

// Answers one client until it disconnects or a reply cannot be written in full.
void Serve(int client, Peer& peer) {
    std::string pending;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(client, buf, sizeof buf);
        if (n <= 0) break;
        // TCP keeps no line boundaries: after "board\nse" the first line is answered and "se"
        // waits here for the rest. Several lines in one read are answered in order.
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t eol;
        while ((eol = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::string reply = peer.Handle(line) + "\n";
            if (write(client, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: wine_board_peer LINK PORT_FILE\n");
        return 2;
    }
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port is left at 0, so the kernel picks one and getsockname tells which. The socket
    // already listens before the port file appears, so a client that has read the file can connect
    // at once.
    if (server < 0 || bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(server, 4) != 0 ||
        getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("wine_board_peer: socket");
        return 1;
    }
    // Written last and renamed into place: the harness waits for this file.
    const std::string portFile = argv[2], tmp = portFile + ".new";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
        std::fprintf(f, "%u\n", ntohs(addr.sin_port));
        std::fclose(f);
    }
    std::rename(tmp.c_str(), portFile.c_str());

    Peer peer(argv[1]);
    // One client at a time; others wait in the listen backlog. A client is done when it closes its
    // connection, and only then is the board dropped. The loop has no exit, so the process runs
    // until it is ended from outside.
    for (;;) {
        const int client = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        Serve(client, peer);
        close(client);
        peer.Reset();
    }
}
