/*
 * Queues outgoing bytes so that partial writes can take them off the front. ClientQueue lays spans
 * over one ByteQueue to tell data from commands. The unsent bytes equal the sum of the span sizes
 * less frontSent_, and Append, Consume and DropData keep that balance.
 */
#include "sim/net_queues.h"

#include <algorithm>

namespace sim {

void ByteQueue::Append(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    // With 10 bytes held and head_ at 6, the 4 left move down; with head_ at 4 nothing moves and
    // the vector just grows.
    if (head_ > 0 && head_ >= bytes_.size() / 2) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    bytes_.insert(bytes_.end(), data, data + size);
}

void ByteQueue::Consume(std::size_t n) {
    head_ += std::min(n, Size());
    if (head_ == bytes_.size()) Clear();
}

void ByteQueue::Clear() {
    bytes_.clear();
    head_ = 0;
}

void ByteQueue::Release() {
    // clear() would keep the capacity.
    std::vector<std::uint8_t>().swap(bytes_);
    head_ = 0;
}

void ClientQueue::Append(const std::uint8_t* data, std::size_t size, bool command) {
    if (size == 0) return;
    bytes_.Append(data, size);
    // Commands are never dropped, so neighbours can be one span; data stays
    // in the pieces it came in, so that a purge leaves little of it.
    if (command && !spans_.empty() && spans_.back().command)
        spans_.back().size += size;
    else
        spans_.push_back({size, command});
}

void ClientQueue::AppendData(const std::uint8_t* escaped, std::size_t size) { Append(escaped, size, false); }

void ClientQueue::AppendCommand(const std::vector<std::uint8_t>& command) {
    Append(command.data(), command.size(), true);
}

void ClientQueue::Consume(std::size_t n) {
    n = std::min(n, Size());
    bytes_.Consume(n);
    frontSent_ += n;
    // One write may finish several spans: with sizes 5 and 3, consuming 6 pops the first and
    // leaves frontSent_ at 1.
    while (!spans_.empty() && frontSent_ >= spans_.front().size) {
        frontSent_ -= spans_.front().size;
        spans_.pop_front();
    }
}

void ClientQueue::DropData() {
    ByteQueue kept;
    std::deque<Span> keptSpans;
    const std::uint8_t* at = bytes_.Data();
    for (std::size_t i = 0; i < spans_.size(); ++i) {
        const Span s = spans_[i];
        const std::size_t left = i == 0 ? s.size - frontSent_ : s.size;
        if (s.command || (i == 0 && frontSent_ > 0)) {
            // Only the unsent rest is copied, yet the span keeps its full size, as frontSent_
            // still counts the sent part.
            kept.Append(at, left);
            if (s.command && !keptSpans.empty() && keptSpans.back().command)
                keptSpans.back().size += s.size;
            else
                keptSpans.push_back(s);
        }
        at += left;
    }
    // A front span dropped had nothing sent, so frontSent_ still holds.
    bytes_ = std::move(kept);
    spans_ = std::move(keptSpans);
}

void ClientQueue::Release() {
    bytes_.Release();
    std::deque<Span>().swap(spans_);
    frontSent_ = 0;
}

}  // namespace sim
