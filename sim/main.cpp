// pelidrome-board: the virtual board on a pseudo-terminal, registered as COMn
// so that the program finds it under its default port name.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "res/translation.h"
#include "sim/board_options.h"
#include "sim/listen_scope.h"
#include "sim/net_reach.h"
#include "sim/net_server.h"
#include "sim/run_headless.h"
#include "sim/virtual_board.h"
#include "sim/window/device_display.h"
#include "sim/window/run_window.h"

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int signo) {
    const int saved = errno;
    const char c = static_cast<char>(signo);
    [[maybe_unused]] ssize_t n = write(signalPipe[1], &c, 1);
    errno = saved;
}

}  // namespace

int main(int argc, char** argv) {
    InitTranslations();
    const sim::BoardArgs args = sim::ParseBoardArgs(argc, argv);
    const auto start = std::chrono::steady_clock::now();

    // Before the board registers: a board that cannot show its window must
    // not leave an entry the program would connect to.
    const bool windowed = !args.headless;
    if (windowed) {
        std::string why;
        if (!sim::OpenDeviceDisplay(&why)) {
            std::fprintf(stderr, "pelidrome-board: %s\n",
                         TrFormat("{0} for the board window; use --headless to run without it", {why}).c_str());
            return 1;
        }
        std::string screens;
        if (args.geometry && !sim::PlaceOnSomeScreen(*args.geometry, &screens)) {
            std::fprintf(stderr, "pelidrome-board: %s\n",
                         TrFormat("--geometry +{0}+{1} places the window off every screen ({2})",
                                  {std::to_string(*args.geometry->x), std::to_string(*args.geometry->y), screens})
                             .c_str());
            return 2;
        }
    }

    int changePipe[2];
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(changePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("pelidrome-board: pipe");
        return 1;
    }
    // The board's thread inherits the blocked set, so only this thread
    // takes the signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);  // the terminal closed
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // A reader of our output that goes away (| head) shows as a failed write,
    // and the board stops as it does on a signal.
    signal(SIGPIPE, SIG_IGN);

    auto board = sim::VirtualBoard::Create(args.options);
    if (!board) {
        std::fprintf(stderr, "pelidrome-board: %s\n",
                     TrFormat("cannot create a pseudo-terminal: {0}", {std::strerror(errno)}).c_str());
        return 1;
    }
    board->SetMode(args.mode);
    for (const auto& f : args.faults) board->AddFault(f);
    board->SetListener([w = changePipe[1]] {
        const char c = 0;
        [[maybe_unused]] ssize_t n = write(w, &c, 1);
    });
    pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);

    std::string error;
    // Served over the network, the pty is the server's own: not registered.
    std::unique_ptr<sim::NetServer> server;
    std::optional<std::string> name;
    if (args.listen) {
        sim::NetServer::Options o{*args.listen, args.raw, [](const std::string& what) {
                                      std::printf("%s\n", what.c_str());
                                      std::fflush(stdout);
                                  }};
        server = sim::NetServer::Start(*board, o, &error);
        if (server) name = server->Url();
        if (server && sim::ReachableFromOtherMachines(*args.listen))
            std::fprintf(stderr, "pelidrome-board: %s\n",
                         TrFormat("warning: any machine that can reach this one can drive the board on {0}",
                                  {*name})
                             .c_str());
    } else {
        name = board->Register(args.port, &error);
    }
    if (!name) {
        std::fprintf(stderr, "pelidrome-board: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", TrFormat("Virtual board on {0} ({1})", {*name, board->SlavePath()}).c_str());
    std::optional<sim::NetReach> reach;
    if (server) {
        reach = sim::HowToReach(*name);
        std::printf("%s\n", sim::ReachText(*reach).c_str());
    }
    int status = 0;
    if (windowed) {
        std::fflush(stdout);
        sim::WhenDisplayLost([&board] { board->Unregister(); });
        status = sim::RunDeviceWindow(*board, *name, start, args.geometry, reach, argv[0]) == 0 ? 0 : 1;
    } else {
        sim::RunHeadless(*board, *name, !args.listen, signalPipe[0], changePipe[0], args.trace, start);
    }
    server.reset();  // before the board it bridges to
    board.reset();   // removes the registration
    std::printf("%s\n", Tr("Virtual board stopped"));
    return status;
}
