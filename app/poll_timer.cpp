/*
 * Drives the owner from a one-shot timer: Fire puts a late tick off once by kInputGap, or else
 * paints, runs the owner's handler to its end and arms the next shot from the time that took.
 */
#include "app/poll_timer.h"

#include <algorithm>

#include <wx/toplevel.h>

#include "app/platform_window.h"

namespace {

// Later than this, the loop was blocked and input may be waiting.
constexpr std::chrono::milliseconds kLate{50};

}  // namespace

void PaintWaitingWindows() {
    TakeInExposures();
    for (wxWindow* window : wxTopLevelWindows) {
        if (window->IsShown()) window->Update();
    }
}

PollTimer::PollTimer(wxEvtHandler& owner, int id) : m_owner(owner), m_shot(*this, owner, id) {}

void PollTimer::Start(std::chrono::milliseconds period) {
    m_period = period;
    m_running = true;
    m_deferred = false;
    Arm(period);
}

void PollTimer::Stop() {
    m_running = false;
    m_shot.Stop();
}

void PollTimer::Arm(Clock::duration delay) {
    m_due = Clock::now() + delay;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
    m_shot.StartOnce(static_cast<int>(std::max<decltype(ms)>(ms, 1)));
}

void PollTimer::Fire() {
    if (!m_running) return;
    const Clock::time_point start = Clock::now();
    if (!m_deferred && start - m_due > kLate) {
        // Once only, so that a busy loop cannot put the tick off for good.
        m_deferred = true;
        Arm(kInputGap);
        return;
    }
    m_deferred = false;
    PaintWaitingWindows();
    wxTimerEvent event(m_shot);
    m_owner.SafelyProcessEvent(event);
    // The handler may have called Stop, or Start, which has armed the shot itself; arming again
    // here would override either.
    if (!m_running || m_shot.IsRunning()) return;
    const Clock::duration elapsed = Clock::now() - start;
    // With a 1000 ms period, 300 ms of work arms 700 ms, while 2500 ms of work arms the 100 ms
    // gap.
    Arm(std::max<Clock::duration>(kInputGap, m_period - elapsed));
}
