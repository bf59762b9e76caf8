#pragma once
// The dialog's once-a-second tick, delivered the way Windows delivers
// WM_TIMER on every platform: only when the window system has had its turn.
// A tick's work may block for seconds (a silent board); a plain periodic
// timer is then due again at once and, on GTK, starves painting and input.
// So the timer is one-shot and armed again after each tick's work; windows
// waiting to be painted are drawn before the work starts; a tick that comes
// late or overran its period leaves a short gap for the input that waited.
// Ticks missed meanwhile are not queued: at most one waits. The owner gets
// an ordinary wxEVT_TIMER with the given ID, in every event loop (modal
// ones included).
#include <chrono>

#include <wx/timer.h>

// Draws the top-level windows that wait to be painted, without handling
// input or timers: for a handler that keeps the loop waiting.
void PaintWaitingWindows();

class PollTimer {
public:
    PollTimer(wxEvtHandler& owner, int id);

    void Start(std::chrono::milliseconds period);
    void Stop();
    bool IsRunning() const { return m_running; }

    // The loop's turn between a late or overrunning tick and the next.
    static constexpr std::chrono::milliseconds kInputGap{100};

private:
    using Clock = std::chrono::steady_clock;

    class OneShot : public wxTimer {
    public:
        OneShot(PollTimer& poll, wxEvtHandler& owner, int id) : wxTimer(&owner, id), m_poll(poll) {}
        void Notify() override { m_poll.Fire(); }

    private:
        PollTimer& m_poll;
    };

    void Fire();
    void Arm(Clock::duration delay);

    wxEvtHandler& m_owner;
    OneShot m_shot;
    std::chrono::milliseconds m_period{0};
    Clock::time_point m_due;
    bool m_running = false;
    bool m_deferred = false;
};
