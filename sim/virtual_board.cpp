#include "sim/virtual_board.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "board/wire/com_name.h"
#include "board/wire/registration.h"
#include "sim/device_model.h"
#include "sim/fault_plan.h"
#include "sim/line_settings_posix.h"
#include "sim/open_watch.h"
#include "sim/port_registration.h"
#include "sim/program_opens.h"
#include "sim/pty_ends.h"
#include "sim/reply_queue.h"
#include "sim/wire_trace.h"
#include "res/translation.h"

namespace sim {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC

namespace {

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Gives ppoll its timeout: null, meaning no limit, for a deadline of max(), and zero for one
// already past, as ppoll refuses a negative timeout. With 1.5 s left, ns is 1,500,000,000, which
// splits into tv_sec 1 and tv_nsec 500,000,000.
timespec* TimeUntil(Clock::time_point deadline, timespec* ts) {
    if (deadline == Clock::time_point::max()) return nullptr;
    const auto left = std::max(deadline - Clock::now(), Clock::duration::zero());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    ts->tv_sec = ns / 1'000'000'000;
    ts->tv_nsec = ns % 1'000'000'000;
    return ts;
}

// Past this many reply bytes waiting (a program that writes and never
// reads, a slow wire) the line is not read: the program's writes wait in
// the pty, not in our memory.
constexpr std::size_t kPendingReplyLimit = 4096;

}  // namespace

struct VirtualBoard::Impl {
    mutable std::mutex m;
    std::condition_variable hungUp;
    DeviceModel model;
    PtyEnds pty;
    int wake = -1;
    std::thread thread;
    std::thread::id threadId;
    bool stop = false;
    bool hangUpRequested = false;
    bool forgetRequested = false;
    // Gathers changes until the loop's next pass, which clears it and calls the listener once,
    // however many there were.
    bool notifyRequested = false;

    FaultPlan plan;
    ReplyQueue replies;
    WireTrace trace;
    Listener listener;
    std::optional<PortRegistration> registration;
    int registeredAs = 0;  // the n of COMn

    OpenWatch watch;
    ProgramOpens program;
    std::optional<LineSettings> negotiated;

    void Wake() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(wake, &one, sizeof one);
    }

    void AddLineEvent(LineEvent::Kind kind, Clock::time_point t) {
        program.AddEvent(kind, t);
        notifyRequested = true;
    }

    // A fresh pty pair, answering from now on. false with errno set.
    bool OpenLine() {
        if (!pty.Open()) return false;
        // Our own open of the slave is done before the watch starts.
        watch.Watch(pty.slavePath);
        // The trace is not restarted: its received count runs on across lines, and OnByte takes
        // each byte's index from it.
        program.Restart();
        model.Abandon();
        plan.Restart();
        replies.Restart();
        return true;
    }

    // The registration stays, as a pulled adapter's name does, but leads
    // nowhere from before the pty's number goes back to the kernel, which
    // may give it to someone's terminal.
    void CloseLine() {
        if (pty.master >= 0) AddLineEvent(LineEvent::Kind::Unplugged, Clock::now());
        // Should the directory refuse, the entry is left stale: not followed either.
        if (registration) registration->PointAt(kUnpluggedTarget, nullptr);
        watch.Stop();
        pty.Close();
        replies.Clear();
        program.Unplug();
    }

    // Replies queued or unread are nobody's now; the wire starts afresh.
    // unread: the bytes the last program sent that the board has not read
    // go unanswered too. Only the master's flush drops them: a flush of the
    // slave's output leaves what the master's line discipline already holds.
    void Forget(bool unread = false) {
        replies.Clear();
        replies.Restart();
        if (pty.keptSlave >= 0) tcflush(pty.keptSlave, TCIFLUSH);
        if (unread && pty.master >= 0) tcflush(pty.master, TCIFLUSH);
    }

    // Returns true when the line is to be closed.
    bool OnByte(std::uint8_t b, Clock::time_point t) {
        // Read before the byte is added, so the first byte has index 0. A byte that makes the plan
        // hang up is still traced, but gets no reply.
        const std::size_t index = trace.ReceivedCount();
        trace.AddReceived(t, b);
        const ByteAction action = plan.Decide(index);
        if (action.reply == ByteAction::Reply::HangUp) return true;
        std::vector<std::uint8_t> reply = Carry(action, b, model);
        if (!reply.empty()) replies.Schedule(std::move(reply), t, action.late, pty.master);
        return false;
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
                hungUp.notify_all();
            }
            if (forgetRequested) {
                Forget(true);
                forgetRequested = false;
                hungUp.notify_all();
            }
            const ReplyQueue::Flushed flushed = replies.Flush(pty.master, trace);
            if (flushed.wrote) notifyRequested = true;
            const bool notify = std::exchange(notifyRequested, false);
            const Listener l = notify ? listener : Listener();
            const bool room = replies.PendingBytes() < kPendingReplyLimit;
            pollfd fds[3] = {
                {wake, POLLIN, 0},
                {watch.Fd(), POLLIN, 0},
                {pty.master, static_cast<short>((room ? POLLIN : 0) | (flushed.wantOut ? POLLOUT : 0)), 0}};
            const nfds_t nfds = pty.master >= 0 ? 3 : 2;
            lk.unlock();
            if (l) l();
            timespec ts{};
            const int r = ppoll(fds, nfds, TimeUntil(flushed.next, &ts), nullptr);
            if (r > 0 && (fds[0].revents & POLLIN)) {
                std::uint64_t v;
                [[maybe_unused]] ssize_t n = read(wake, &v, sizeof v);
            }
            // Opens first: bytes the program wrote before closing are
            // already waiting on the master when the close is seen.
            std::vector<OpenWatch::Event> openEvents;
            if (r > 0 && (fds[1].revents & POLLIN)) openEvents = watch.Read();
            ssize_t n = 0;
            if (r > 0 && nfds == 3 && room && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)))
                n = read(fds[2].fd, buf, sizeof buf);
            const auto t = Clock::now();
            lk.lock();
            const std::size_t turns = program.Turns();
            if (pty.master >= 0 && program.OnOpens(openEvents, t, n > 0, watch.Fd(), pty)) notifyRequested = true;
            // Each program has the line to itself: what one left in flight
            // (or its speed's schedule) is dropped when it closes, and again
            // when the next opens. Bytes read with a close still get their
            // replies: they came while it was open.
            if (program.Turns() != turns) Forget();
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
    d.replies.SetPacing(options.pacing);
    d.replies.SetLatency(options.replyLatency);
    if (!d.OpenLine()) return nullptr;
    d.program.ClearEvents();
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
        impl_->hungUp.notify_all();
    }
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->registration.reset();  // the name goes with the board
    impl_->CloseLine();
    CloseFd(impl_->wake);
}

std::string VirtualBoard::SlavePath() const {
    std::lock_guard lk(impl_->m);
    return impl_->pty.slavePath;
}

std::optional<std::string> VirtualBoard::Register(int n, std::string* error) {
    std::lock_guard lk(impl_->m);
    // Released first, so that a number this board already holds can be claimed again. The number
    // is then read from the name obtained: if n is 0 and the claim gives COM3, registeredAs
    // becomes 3 and PlugIn asks for 3 again.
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
    return impl_->replies.PacedOutsideWindow();
}

void VirtualBoard::SetPacing(bool on) {
    std::lock_guard lk(impl_->m);
    impl_->replies.SetPacing(on);
}

void VirtualBoard::SetReplyLatency(std::chrono::milliseconds latency) {
    std::lock_guard lk(impl_->m);
    impl_->replies.SetLatency(latency);
}

void VirtualBoard::ForgetReplies() {
    std::unique_lock lk(impl_->m);
    if (std::this_thread::get_id() == impl_->threadId) {
        impl_->Forget(true);
        return;
    }
    impl_->forgetRequested = true;
    impl_->Wake();
    impl_->hungUp.wait(lk, [&] { return !impl_->forgetRequested || impl_->stop; });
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
    // Skips the fault plan and goes straight to the queue. The wake makes the loop flush again and
    // work out its next deadline anew.
    impl_->replies.Schedule(bytes, Clock::now(), std::chrono::milliseconds(0), impl_->pty.master);
    impl_->Wake();
}

// Leaves the closing to the board's thread, which may be waiting on the master at this moment, and
// returns once that is done. On the board's thread itself the wait would never end, since the loop
// that clears the flag could not go on, so there the line is closed directly.
void VirtualBoard::HangUp() {
    std::unique_lock lk(impl_->m);
    if (impl_->pty.master < 0) return;
    if (std::this_thread::get_id() == impl_->threadId) {
        impl_->CloseLine();
        return;
    }
    impl_->hangUpRequested = true;
    impl_->Wake();
    impl_->hungUp.wait(lk, [&] { return !impl_->hangUpRequested; });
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
    if (d.registration) return d.registration->PointAt(d.pty.slavePath, error);
    if (d.registeredAs == 0) return true;
    d.registration = PortRegistration::Claim(d.registeredAs, d.pty.slavePath, error);
    return d.registration.has_value();
}

LineStatus VirtualBoard::Line() const {
    std::lock_guard lk(impl_->m);
    return impl_->program.Line();
}

DeviceState VirtualBoard::State() const {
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
    return impl_->trace.Entries();
}

VirtualBoard::TakenTrace VirtualBoard::TakeTrace() {
    std::lock_guard lk(impl_->m);
    return {impl_->trace.Take(), impl_->program.TakeEvents()};
}

void VirtualBoard::ClearTrace() {
    std::lock_guard lk(impl_->m);
    impl_->trace.Clear();
}

std::size_t VirtualBoard::ReceivedCount() const {
    std::lock_guard lk(impl_->m);
    return impl_->trace.ReceivedCount();
}

bool VirtualBoard::WaitForReceived(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lk(impl_->m);
    return impl_->trace.WaitForReceived(lk, n, timeout);
}

void VirtualBoard::SetListener(Listener listener) {
    std::lock_guard lk(impl_->m);
    // The loop may already hold a copy, so the old listener can still run once after this returns.
    impl_->listener = std::move(listener);
}

}  // namespace sim
