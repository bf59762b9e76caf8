#pragma once
// The program's side of the pty as the board sees it: whether the program
// has it open, the line's events in time order, and the lock a killed
// program leaves behind.
#include <chrono>
#include <vector>

#include "sim/device_types.h"
#include "sim/open_watch.h"

namespace sim {

struct PtyEnds;

class ProgramOpens {
public:
    using Clock = std::chrono::steady_clock;

    // A fresh line: nothing opened on it yet. Events are kept.
    void Restart();
    // The line is gone, and with it the program's side.
    void Unplug();

    // Counts the program's opens of the slave, read from its OpenWatch at
    // `t`; the watch's Fd() tells whether more are queued. True when an
    // event was added.
    bool OnOpens(const std::vector<OpenWatch::Event>& events, Clock::time_point t, bool closesAfter, int watchFd,
                 const PtyEnds& pty);

    void AddEvent(LineEvent::Kind kind, Clock::time_point t);  // the oldest dropped past a limit
    std::vector<LineEvent> TakeEvents();
    void ClearEvents() { events_.clear(); }

    const LineStatus& Line() const { return line_; }
    // Counts the program's first opens and last closes: a change means a
    // new program, or none, on the line.
    std::size_t Turns() const { return turns_; }

private:
    // A program that ended without undoing its TIOCEXCL (UndoLeftExclusivity).
    bool ReleaseLeftExclusivity(int watchFd, const PtyEnds& pty);

    int opens_ = 0;
    std::size_t turns_ = 0;
    bool exclusiveCheckDue_ = false;  // the program's last open closed
    LineStatus line_;
    std::vector<LineEvent> events_;
};

}  // namespace sim
