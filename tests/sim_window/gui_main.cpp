// Runs the board-window tests inside a running wx event loop, under a
// watchdog that ends the process if one test hangs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include <wx/app.h>

namespace {

int g_result = 1;

class Watchdog : public testing::EmptyTestEventListener {
public:
    explicit Watchdog(std::chrono::seconds limit) : limit_(limit) {
        thread_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            while (!stop_) {
                if (!running_.empty() && std::chrono::steady_clock::now() > deadline_) {
                    std::fprintf(stderr, "\n*** %s still running after %lld s: stopping\n", running_.c_str(),
                                 static_cast<long long>(limit_.count()));
                    _exit(3);
                }
                wake_.wait_for(lock, std::chrono::milliseconds(200));
            }
        });
    }
    ~Watchdog() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void OnTestStart(const testing::TestInfo& test) override {
        std::lock_guard lock(mutex_);
        running_ = std::string(test.test_suite_name()) + "." + test.name();
        deadline_ = std::chrono::steady_clock::now() + limit_;
    }
    void OnTestEnd(const testing::TestInfo&) override {
        std::lock_guard lock(mutex_);
        running_.clear();
    }

private:
    std::chrono::seconds limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string running_;
    std::chrono::steady_clock::time_point deadline_;
    bool stop_ = false;
    std::thread thread_;
};

class TestApp : public wxApp {
public:
    bool OnInit() override {
        CallAfter([this] {
            g_result = RUN_ALL_TESTS();
            ExitMainLoop();
        });
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    testing::UnitTest::GetInstance()->listeners().Append(new Watchdog(std::chrono::seconds(45)));
    if (wxEntry(argc, argv) != 0 && g_result != 0) return g_result;
    return g_result;
}
