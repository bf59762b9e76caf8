/*
 * Runs a thread that compares the current test's deadline with the clock about every 200 ms and
 * ends the process once it has passed. The listener callbacks set and clear the test's name and
 * deadline under the mutex shared with that thread; an empty name means nothing is being timed.
 */
#include "tests/support/hang_watchdog.h"

#include <unistd.h>

#include <cstdio>

HangWatchdog::HangWatchdog(std::chrono::seconds limit) : limit_(limit) {
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            if (!running_.empty() && std::chrono::steady_clock::now() > deadline_) {
                std::fprintf(stderr, "\n*** %s still running after %lld s: stopping the process\n", running_.c_str(),
                             static_cast<long long>(limit_.count()));
                std::fflush(stderr);
                _exit(3);
            }
            wake_.wait_for(lock, std::chrono::milliseconds(200));
        }
    });
}

HangWatchdog::~HangWatchdog() {
    {
        // The lock must be released before join, or the thread could not wake and see stop_.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void HangWatchdog::OnTestStart(const testing::TestInfo& test) {
    std::lock_guard lock(mutex_);
    running_ = std::string(test.test_suite_name()) + "." + test.name();
    deadline_ = std::chrono::steady_clock::now() + limit_;
}

void HangWatchdog::OnTestEnd(const testing::TestInfo&) {
    std::lock_guard lock(mutex_);
    running_.clear();
}
