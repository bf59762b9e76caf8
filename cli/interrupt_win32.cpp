/*
 * Turns the first Ctrl-C or Ctrl-Break into a flag and a set event. Windows runs the handler on a
 * thread of its own, hence the atomic flag. A sleep waits on the event, while commands check the
 * flag between exchanges.
 */
#include "cli/interrupt.h"

#include <windows.h>

#include <atomic>

namespace {

std::atomic<bool> requested{false};
HANDLE wake = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
    if (requested.exchange(true)) return FALSE;  // the second one ends the process
    SetEvent(wake);
    return TRUE;
}

}  // namespace

void CatchInterrupt() {
    // Manual reset: once set, it stays set for later waits. It is created before the handler that
    // signals it is registered.
    if (wake == nullptr) wake = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool InterruptRequested() { return requested; }

bool SleepUnlessInterrupted(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    while (!requested) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0) return true;
        if (wake != nullptr)
            WaitForSingleObject(wake, static_cast<DWORD>(left) + 1);
        else
            Sleep(static_cast<DWORD>(left) + 1);
    }
    return false;
}

void EndAsInterrupted() { ExitProcess(STATUS_CONTROL_C_EXIT); }
