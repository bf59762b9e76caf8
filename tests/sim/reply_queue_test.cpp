// Replies on their way out: held until due, in order, and traced only as
// far as the line took them.
#include "sim/reply_queue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Clock = sim::ReplyQueue::Clock;

// A pipe stands in for the line. Both ends are non-blocking, so a full pipe gives Flush a short or
// refused write instead of stalling it.
class ReplyQueueTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0); }
    void TearDown() override {
        close(fds_[0]);
        close(fds_[1]);
    }
    int Line() const { return fds_[1]; }
    Bytes Drain() {
        Bytes got;
        std::uint8_t buf[4096];
        // Once the pipe is empty read fails with EAGAIN, and the negative n ends the loop.
        for (ssize_t n; (n = read(fds_[0], buf, sizeof buf)) > 0;) got.insert(got.end(), buf, buf + n);
        return got;
    }
    Bytes SentTraced() const { return sim::BytesOf(trace_.Entries(), sim::TraceEntry::Direction::ToProgram); }

    sim::ReplyQueue queue_;
    sim::WireTrace trace_;

private:
    int fds_[2] = {-1, -1};
};

TEST_F(ReplyQueueTest, HoldsRepliesUntilTheyAreDueAndKeepsTheirOrder) {
    queue_.SetLatency(30ms);
    const Clock::time_point t0 = Clock::now();
    queue_.Schedule({0x01}, t0, 0ms, Line());
    // Both replies share t0 and the latency, so they fall due together and a single Flush sends
    // them.
    queue_.Schedule({0x02, 0x03}, t0, 0ms, Line());

    const sim::ReplyQueue::Flushed early = queue_.Flush(Line(), trace_);
    EXPECT_FALSE(early.wrote);
    EXPECT_GE(early.next, t0 + 30ms);
    EXPECT_TRUE(Drain().empty());

    std::this_thread::sleep_until(early.next);
    const sim::ReplyQueue::Flushed due = queue_.Flush(Line(), trace_);
    EXPECT_TRUE(due.wrote);
    // max() means that nothing is left to wait for.
    EXPECT_EQ(due.next, Clock::time_point::max());
    EXPECT_EQ(Drain(), (Bytes{0x01, 0x02, 0x03}));
    EXPECT_EQ(SentTraced(), (Bytes{0x01, 0x02, 0x03}));
}

TEST_F(ReplyQueueTest, AReplyBeyondWhatTheLineTakesGoesInPiecesTracedAsWritten) {
    // More than a Linux pipe holds by default (65,536 bytes), so one Flush cannot finish it.
    Bytes reply(200'000);
    // Neighbouring bytes differ, and all 256 values come up before the pattern repeats: index 37
    // gives 259, stored as 3.
    for (std::size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<std::uint8_t>(i * 7);
    queue_.Schedule(reply, Clock::now(), 0ms, Line());

    sim::ReplyQueue::Flushed f = queue_.Flush(Line(), trace_);
    ASSERT_TRUE(f.wantOut) << "the pipe took it whole";
    Bytes got = Drain();
    EXPECT_EQ(SentTraced(), got) << "traced more than the line took";
    // Each round empties the pipe to make room for the next piece; without the Drain, wantOut
    // would stay set and the loop would not end.
    while (f.wantOut) {
        f = queue_.Flush(Line(), trace_);
        const Bytes more = Drain();
        got.insert(got.end(), more.begin(), more.end());
    }
    EXPECT_EQ(got, reply);
    EXPECT_EQ(SentTraced(), reply);
}

}  // namespace
