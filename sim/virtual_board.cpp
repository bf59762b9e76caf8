#include "sim/virtual_board.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "board/wire/com_name.h"
#include "board/wire/port_directory.h"
#include "board/wire/line_speed.h"
#include "sim/board_model.h"
#include "sim/fault_plan.h"
#include "sim/line_settings_posix.h"
#include "sim/open_watch.h"
#include "sim/port_registration.h"
#include "sim/pty_ends.h"
#include "sim/wire_pacing.h"
#include "res/translation.h"

namespace sim {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC

namespace {

constexpr std::size_t kLineEventLimit = 256;

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

struct VirtualBoard::Impl {
    struct Pending {
        Clock::time_point due;
        std::vector<std::uint8_t> bytes;
        std::size_t done = 0;
    };

    mutable std::mutex m;
    mutable std::condition_variable cv;
    BoardModel model;
    PtyEnds pty;
    int wake = -1;
    std::thread thread;
    std::thread::id threadId;
    bool stop = false;
    bool hangUpRequested = false;
    bool notifyRequested = false;

    FaultPlan plan;
    bool pacing = false;
    std::chrono::milliseconds replyLatency{0};
    WirePacing wire;

    std::vector<TraceEntry> trace;
    std::size_t received = 0;
    Listener listener;
    std::optional<PortRegistration> registration;
    int registeredAs = 0;            // the n of COMn
    bool exclusiveCheckDue = false;  // the program's last open closed

    OpenWatch opens;
    int programOpens = 0;
    LineStatus line;
    std::vector<LineEvent> lineEvents;
    std::optional<LineSettings> negotiated;

    std::deque<Pending> out;

    void Wake() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(wake, &one, sizeof one);
    }

    void AddLineEvent(LineEvent::Kind kind, Clock::time_point t) {
        if (lineEvents.size() >= kLineEventLimit) lineEvents.erase(lineEvents.begin());
        lineEvents.push_back({t, kind});
        notifyRequested = true;
    }

    // A fresh pty pair, answering from now on. false with errno set.
    bool OpenLine() {
        if (!pty.Open()) return false;
        // Our own open of the slave is done before the watch starts.
        opens.Watch(pty.slavePath);
        programOpens = 0;
        exclusiveCheckDue = false;
        line = LineStatus{};
        model.Abandon();
        plan.Restart();
        wire.Restart();
        return true;
    }

    // Unregisters too: the pty's number goes back to the kernel, which may
    // give it to someone's terminal.
    void CloseLine() {
        if (pty.master >= 0) AddLineEvent(LineEvent::Kind::Unplugged, Clock::now());
        opens.Stop();
        pty.Close();
        out.clear();
        programOpens = 0;
        exclusiveCheckDue = false;
        line.pluggedIn = false;
        line.programOpen = false;
        registration.reset();
    }

    // Counts the program's opens of the slave. Events are stamped just
    // before (opens) or just after (closes) the bytes read with them, so
    // that time order is also the order in which they happened.
    void OnOpens(const std::vector<OpenWatch::Event>& events, Clock::time_point t, bool closesAfter) {
        const auto before = t - std::chrono::nanoseconds(1);
        const auto after = t + std::chrono::nanoseconds(1);
        for (OpenWatch::Event e : events) {
            if (e == OpenWatch::Event::Opened) {
                if (programOpens++ > 0) continue;
                line.programOpen = line.everOpened = true;
                line.openedAt = before;
                AddLineEvent(LineEvent::Kind::ProgramOpened, before);
            } else if (programOpens > 0 && --programOpens == 0) {
                const auto at = closesAfter ? after : before;
                line.programOpen = false;
                line.closedAt = at;
                AddLineEvent(LineEvent::Kind::ProgramClosed, at);
                exclusiveCheckDue = true;
            }
        }
        if (programOpens > 0) exclusiveCheckDue = false;
        if (exclusiveCheckDue) ReleaseLeftExclusivity();
    }

    // A program that ended without undoing its TIOCEXCL (UndoLeftExclusivity).
    void ReleaseLeftExclusivity() {
        // A queued event may be the next program's open, whose flag this
        // would be: try again once the queue is read.
        pollfd queued{opens.Fd(), POLLIN, 0};
        if (poll(&queued, 1, 0) > 0) return;
        exclusiveCheckDue = false;
        if (UndoLeftExclusivity(pty)) AddLineEvent(LineEvent::Kind::ExclusiveReleased, Clock::now());
    }

    // Queues bytes to go once the byte that arrived at `arrival` and the
    // reply have crossed the wire, `late` after the board would have answered.
    void Schedule(std::vector<std::uint8_t> bytes, Clock::time_point arrival, std::chrono::milliseconds late) {
        const auto character = pacing ? CharacterTime(GetLineSpeed(pty.master)) : std::chrono::nanoseconds{};
        const auto due = wire.Due(arrival, bytes.size(), character, late) + replyLatency;
        out.push_back({due, std::move(bytes), 0});
    }

    // Returns true when the line is to be closed.
    bool OnByte(std::uint8_t b, Clock::time_point t) {
        const std::size_t index = received++;
        trace.push_back({t, TraceEntry::Direction::FromProgram, b});
        cv.notify_all();

        const ByteAction action = plan.Decide(index);
        if (action.reply == ByteAction::Reply::HangUp) return true;
        std::vector<std::uint8_t> reply = Carry(action, b, model);
        if (!reply.empty()) Schedule(std::move(reply), t, action.late);
        return false;
    }

    // Writes what is due; returns the next deadline, or max() when none.
    Clock::time_point Flush(bool* wantOut, bool* traced) {
        *wantOut = false;
        while (!out.empty() && pty.master >= 0) {
            Pending& p = out.front();
            if (p.due > Clock::now()) return p.due;
            const ssize_t w = write(pty.master, p.bytes.data() + p.done, p.bytes.size() - p.done);
            const auto t = Clock::now();
            if (w > 0) {
                for (ssize_t i = 0; i < w; ++i)
                    trace.push_back(
                        {t, TraceEntry::Direction::ToProgram, p.bytes[p.done + static_cast<std::size_t>(i)]});
                p.done += static_cast<std::size_t>(w);
                *traced = true;
            }
            if (p.done == p.bytes.size()) {
                wire.Sent(p.due, t);
                out.pop_front();
                continue;
            }
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && errno != EAGAIN) {
                out.clear();  // the line is gone
                break;
            }
            *wantOut = true;
            break;
        }
        return Clock::time_point::max();
    }

    void Run() {
        prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);  // wake on the deadline, not 50 us later
        std::uint8_t buf[512];
        std::unique_lock lk(m);
        threadId = std::this_thread::get_id();
        while (!stop) {
            if (hangUpRequested) {
                CloseLine();
                hangUpRequested = false;
                cv.notify_all();
            }
            bool wantOut = false;
            const auto next = Flush(&wantOut, &notifyRequested);
            const bool notify = std::exchange(notifyRequested, false);
            const Listener l = notify ? listener : Listener();
            pollfd fds[3] = {{wake, POLLIN, 0},
                             {opens.Fd(), POLLIN, 0},
                             {pty.master, static_cast<short>(POLLIN | (wantOut ? POLLOUT : 0)), 0}};
            const nfds_t nfds = pty.master >= 0 ? 3 : 2;
            lk.unlock();
            if (l) l();
            timespec ts{};
            timespec* timeout = nullptr;
            if (next != Clock::time_point::max()) {
                const auto left = std::max(next - Clock::now(), Clock::duration::zero());
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
                ts.tv_sec = ns / 1'000'000'000;
                ts.tv_nsec = ns % 1'000'000'000;
                timeout = &ts;
            }
            const int r = ppoll(fds, nfds, timeout, nullptr);
            if (r > 0 && (fds[0].revents & POLLIN)) {
                std::uint64_t v;
                [[maybe_unused]] ssize_t n = read(wake, &v, sizeof v);
            }
            // Opens first: bytes the program wrote before closing are
            // already waiting on the master when the close is seen.
            std::vector<OpenWatch::Event> openEvents;
            if (r > 0 && (fds[1].revents & POLLIN)) openEvents = opens.Read();
            ssize_t n = 0;
            if (r > 0 && nfds == 3 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)))
                n = read(fds[2].fd, buf, sizeof buf);
            const auto t = Clock::now();
            lk.lock();
            if (pty.master >= 0) OnOpens(openEvents, t, n > 0);
            bool any = false;
            for (ssize_t i = 0; i < n && pty.master >= 0; ++i) {
                any = true;
                if (OnByte(buf[i], t)) CloseLine();
            }
            if (any) notifyRequested = true;
        }
    }
};

VirtualBoard::VirtualBoard() : impl_(std::make_unique<Impl>()) {}

std::unique_ptr<VirtualBoard> VirtualBoard::Create(const Options& options) {
    std::unique_ptr<VirtualBoard> board(new VirtualBoard());
    Impl& d = *board->impl_;
    d.model.SetTemperature(options.temperature);
    d.pacing = options.pacing;
    d.replyLatency = options.replyLatency;
    if (!d.OpenLine()) return nullptr;
    d.lineEvents.clear();
    d.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d.wake < 0) {
        const int e = errno;
        d.CloseLine();
        errno = e;
        return nullptr;
    }
    d.thread = std::thread([&d] { d.Run(); });
    return board;
}

VirtualBoard::~VirtualBoard() {
    {
        std::lock_guard lk(impl_->m);
        impl_->stop = true;
        impl_->Wake();
    }
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->CloseLine();
    CloseFd(impl_->wake);
    impl_->registration.reset();
}

std::string VirtualBoard::SlavePath() const {
    std::lock_guard lk(impl_->m);
    return impl_->pty.slavePath;
}

std::optional<std::string> VirtualBoard::Register(int n, std::string* error) {
    std::lock_guard lk(impl_->m);
    impl_->registration.reset();
    impl_->registration = PortRegistration::Claim(n, impl_->pty.slavePath, error);
    if (!impl_->registration) return std::nullopt;
    impl_->registeredAs = ComPortNumber(impl_->registration->Name());
    return impl_->registration->Name();
}

void VirtualBoard::Unregister() {
    std::lock_guard lk(impl_->m);
    impl_->registration.reset();
    impl_->registeredAs = 0;
}

void VirtualBoard::AddFault(const Fault& fault) {
    std::lock_guard lk(impl_->m);
    impl_->plan.Add(fault);
}

void VirtualBoard::ClearFaults() {
    std::lock_guard lk(impl_->m);
    impl_->plan.Clear();
}

void VirtualBoard::SetMode(Mode mode) {
    std::lock_guard lk(impl_->m);
    impl_->plan.SetMode(mode);
}

std::size_t VirtualBoard::PacedOutsideWindow() const {
    std::lock_guard lk(impl_->m);
    return impl_->wire.OutsideWindow();
}

void VirtualBoard::SetPacing(bool on) {
    std::lock_guard lk(impl_->m);
    impl_->pacing = on;
}

void VirtualBoard::SetReplyLatency(std::chrono::milliseconds latency) {
    std::lock_guard lk(impl_->m);
    impl_->replyLatency = latency;
}

void VirtualBoard::SetTemperature(double celsius) {
    std::lock_guard lk(impl_->m);
    impl_->model.SetTemperature(celsius);
    impl_->notifyRequested = true;
    impl_->Wake();
}

void VirtualBoard::SendUnasked(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return;
    std::lock_guard lk(impl_->m);
    if (impl_->pty.master < 0) return;
    impl_->Schedule(bytes, Clock::now(), std::chrono::milliseconds(0));
    impl_->Wake();
}

void VirtualBoard::HangUp() {
    std::unique_lock lk(impl_->m);
    if (impl_->pty.master < 0) return;
    if (std::this_thread::get_id() == impl_->threadId) {
        impl_->CloseLine();
        return;
    }
    impl_->hangUpRequested = true;
    impl_->Wake();
    impl_->cv.wait(lk, [&] { return !impl_->hangUpRequested; });
}

bool VirtualBoard::PlugIn(std::string* error) {
    std::lock_guard lk(impl_->m);
    Impl& d = *impl_;
    if (d.pty.master >= 0) return true;
    if (!d.OpenLine()) {
        if (error) *error = TrFormat("cannot create a pseudo-terminal: {0}", {std::strerror(errno)});
        return false;
    }
    d.AddLineEvent(LineEvent::Kind::PluggedIn, Clock::now());
    d.Wake();
    if (d.registeredAs == 0) return true;
    d.registration = PortRegistration::Claim(d.registeredAs, d.pty.slavePath, error);
    return d.registration.has_value();
}

LineStatus VirtualBoard::Line() const {
    std::lock_guard lk(impl_->m);
    return impl_->line;
}

std::vector<LineEvent> VirtualBoard::TakeLineEvents() {
    std::lock_guard lk(impl_->m);
    return std::exchange(impl_->lineEvents, {});
}

std::pair<std::vector<TraceEntry>, std::vector<LineEvent>> VirtualBoard::TakeTraceAndLineEvents() {
    std::lock_guard lk(impl_->m);
    return {std::exchange(impl_->trace, {}), std::exchange(impl_->lineEvents, {})};
}

BoardState VirtualBoard::State() const {
    std::lock_guard lk(impl_->m);
    return impl_->model.State();
}

LineSettings VirtualBoard::Settings() const {
    std::lock_guard lk(impl_->m);
    return impl_->negotiated ? *impl_->negotiated : ReadLineSettings(impl_->pty.master);
}

void VirtualBoard::SetNegotiatedLine(const std::optional<LineSettings>& settings) {
    std::lock_guard lk(impl_->m);
    impl_->negotiated = settings;
    impl_->notifyRequested = true;
    impl_->Wake();
}

std::vector<TraceEntry> VirtualBoard::Trace() const {
    std::lock_guard lk(impl_->m);
    return impl_->trace;
}

std::vector<TraceEntry> VirtualBoard::TakeTrace() {
    std::lock_guard lk(impl_->m);
    return std::exchange(impl_->trace, {});
}

namespace {
std::vector<std::uint8_t> Direction(const std::vector<TraceEntry>& trace, TraceEntry::Direction d) {
    std::vector<std::uint8_t> bytes;
    for (const TraceEntry& e : trace)
        if (e.direction == d) bytes.push_back(e.byte);
    return bytes;
}
}  // namespace

std::vector<std::uint8_t> VirtualBoard::Received() const {
    std::lock_guard lk(impl_->m);
    return Direction(impl_->trace, TraceEntry::Direction::FromProgram);
}

std::vector<std::uint8_t> VirtualBoard::Sent() const {
    std::lock_guard lk(impl_->m);
    return Direction(impl_->trace, TraceEntry::Direction::ToProgram);
}

void VirtualBoard::ClearTrace() {
    std::lock_guard lk(impl_->m);
    impl_->trace.clear();
}

std::size_t VirtualBoard::ReceivedCount() const {
    std::lock_guard lk(impl_->m);
    return impl_->received;
}

bool VirtualBoard::WaitForReceived(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lk(impl_->m);
    return impl_->cv.wait_for(lk, timeout, [&] { return impl_->received >= n; });
}

void VirtualBoard::SetListener(Listener listener) {
    std::lock_guard lk(impl_->m);
    impl_->listener = std::move(listener);
}

}  // namespace sim
