#include "tests/support/wx_pump.h"

#include <thread>

#include <wx/app.h>
#include <wx/evtloop.h>

void PumpFor(std::chrono::milliseconds duration) {
    PumpUntil([] { return false; }, duration);
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        // One event at a time: a tick that blocks for seconds must not keep
        // us from the deadline.
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (loop && loop->Pending()) {
            loop->Dispatch();
            continue;
        }
        wxTheApp->ProcessIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
