/*
 * Holds replies in order, each with a due time fixed when it is scheduled, and writes them once
 * that time has come. Flush does not sleep: it returns the next deadline or a wish for POLLOUT,
 * and the caller has to call again then. pending_ follows the unwritten bytes of queue_.
 */
#include "sim/reply_queue.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "board/wire/line_speed.h"

namespace sim {

void ReplyQueue::Schedule(std::vector<std::uint8_t> bytes, Clock::time_point arrival, std::chrono::milliseconds late,
                          int master) {
    const auto character = pacing_ ? CharacterTime(GetLineSpeed(master)) : std::chrono::nanoseconds{};
    const auto due = wire_.Due(arrival, bytes.size(), character, late) + latency_;
    pending_ += bytes.size();
    queue_.push_back({due, std::move(bytes), 0});
}

ReplyQueue::Flushed ReplyQueue::Flush(int master, WireTrace& trace) {
    Flushed result;
    while (!queue_.empty() && master >= 0) {
        Pending& p = queue_.front();
        if (p.due > Clock::now()) {
            result.next = p.due;
            return result;
        }
        const ssize_t w = write(master, p.bytes.data() + p.done, p.bytes.size() - p.done);
        const auto t = Clock::now();
        if (w > 0) {
            for (ssize_t i = 0; i < w; ++i) trace.AddSent(t, p.bytes[p.done + static_cast<std::size_t>(i)]);
            p.done += static_cast<std::size_t>(w);
            pending_ -= static_cast<std::size_t>(w);
            result.wrote = true;
        }
        if (p.done == p.bytes.size()) {
            wire_.Sent(p.due, t);
            queue_.pop_front();
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN) {
            // This destroys the entry p refers to, so the loop must end here.
            Clear();  // the line is gone
            break;
        }
        // Reached after a short write too: with 3 of 5 bytes taken, done is 3 and the entry stays
        // in front.
        result.wantOut = true;
        break;
    }
    return result;
}

}  // namespace sim
