#include "sim/program_opens.h"

#include <poll.h>

#include <utility>

#include "sim/pty_ends.h"

namespace sim {
namespace {

constexpr std::size_t kLineEventLimit = 256;

}  // namespace

void ProgramOpens::Restart() {
    opens_ = 0;
    exclusiveCheckDue_ = false;
    line_ = LineStatus{};
}

void ProgramOpens::Unplug() {
    opens_ = 0;
    exclusiveCheckDue_ = false;
    line_.pluggedIn = false;
    line_.programOpen = false;
}

void ProgramOpens::AddEvent(LineEvent::Kind kind, Clock::time_point t) {
    if (events_.size() >= kLineEventLimit) events_.erase(events_.begin());
    events_.push_back({t, kind});
}

std::vector<LineEvent> ProgramOpens::TakeEvents() { return std::exchange(events_, {}); }

// Events are stamped just before (opens) or just after (closes) the bytes
// read with them, so that time order is also the order in which they happened.
bool ProgramOpens::OnOpens(const std::vector<OpenWatch::Event>& events, Clock::time_point t, bool closesAfter,
                           int watchFd, const PtyEnds& pty) {
    const auto before = t - std::chrono::nanoseconds(1);
    const auto after = t + std::chrono::nanoseconds(1);
    bool added = false;
    for (OpenWatch::Event e : events) {
        if (e == OpenWatch::Event::Opened) {
            if (opens_++ > 0) continue;
            ++turns_;
            line_.programOpen = line_.everOpened = true;
            line_.openedAt = before;
            AddEvent(LineEvent::Kind::ProgramOpened, before);
            added = true;
        } else if (opens_ > 0 && --opens_ == 0) {
            ++turns_;
            const auto at = closesAfter ? after : before;
            line_.programOpen = false;
            line_.closedAt = at;
            AddEvent(LineEvent::Kind::ProgramClosed, at);
            added = true;
            exclusiveCheckDue_ = true;
        }
    }
    if (opens_ > 0) exclusiveCheckDue_ = false;
    if (exclusiveCheckDue_ && ReleaseLeftExclusivity(watchFd, pty)) added = true;
    return added;
}

bool ProgramOpens::ReleaseLeftExclusivity(int watchFd, const PtyEnds& pty) {
    // A queued event may be the next program's open, whose flag this
    // would be: try again once the queue is read.
    pollfd queued{watchFd, POLLIN, 0};
    if (poll(&queued, 1, 0) > 0) return false;
    exclusiveCheckDue_ = false;
    if (!UndoLeftExclusivity(pty)) return false;
    AddEvent(LineEvent::Kind::ExclusiveReleased, Clock::now());
    return true;
}

}  // namespace sim
