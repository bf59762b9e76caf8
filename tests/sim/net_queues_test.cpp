#include "sim/net_queues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Contents(const sim::ClientQueue& q) { return Bytes(q.Data(), q.Data() + q.Size()); }

// Appends and takes in every mix against a plain deque: what is left is
// the same, and the memory stays near what is queued.
TEST(ByteQueue, KeepsOrderThroughAnyMixOfAppendsAndConsumes) {
    std::mt19937 random(7);
    sim::ByteQueue q;
    std::deque<std::uint8_t> model;
    std::uint8_t next = 0;
    std::size_t peak = 0;
    for (int step = 0; step < 20000; ++step) {
        if (random() % 2 == 0) {
            Bytes b(random() % 700);
            for (auto& x : b) x = next++;
            q.Append(b.data(), b.size());
            model.insert(model.end(), b.begin(), b.end());
        } else {
            const std::size_t n = random() % 900;
            q.Consume(n);
            model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(std::min(n, model.size())));
        }
        peak = std::max(peak, model.size());
        ASSERT_EQ(q.Size(), model.size()) << "step " << step;
        ASSERT_TRUE(std::equal(model.begin(), model.end(), q.Data())) << "step " << step;
        // Without moving down, it would grow with everything ever appended.
        ASSERT_LE(q.Capacity(), 4 * (peak + 700)) << "step " << step;
    }
    q.Release();
    EXPECT_EQ(q.Capacity(), 0u);
}

struct Piece {
    bool command;
    Bytes bytes;
};

struct DropCase {
    const char* name;
    std::vector<Piece> pieces;
    std::size_t sent;  // bytes already on their way before the purge
    Bytes left;        // what the purge leaves, in order
    friend void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }
};

const DropCase kDropCases[] = {
    {"NothingSent",
     {{false, {1, 2}}, {true, {255, 252, 99}}, {false, {3}}, {true, {255, 252, 98}}},
     0,
     {255, 252, 99, 255, 252, 98}},
    // The rest of a piece begun may hold the second half of an escaped 0xFF.
    {"DataPartlySent", {{false, {255, 255, 7}}, {false, {8}}, {true, {255, 251, 0}}}, 1, {255, 7, 255, 251, 0}},
    {"CommandPartlySent", {{true, {255, 252, 99}}, {false, {1, 2}}, {true, {255, 252, 98}}}, 2, {99, 255, 252, 98}},
    {"FrontSentWhole", {{false, {1}}, {false, {2, 3}}, {true, {255, 241}}}, 1, {255, 241}},
    {"OnlyData", {{false, {1, 2, 3}}, {false, {4}}}, 0, {}},
};

class ClientQueueDrop : public ::testing::TestWithParam<DropCase> {};

TEST_P(ClientQueueDrop, KeepsCommandsAndWhatHasBegun) {
    const DropCase& c = GetParam();
    sim::ClientQueue q;
    for (const Piece& p : c.pieces) p.command ? q.AppendCommand(p.bytes) : q.AppendData(p.bytes.data(), p.bytes.size());
    q.Consume(c.sent);
    q.DropData();
    EXPECT_EQ(Contents(q), c.left);

    // The pieces still line up: what comes next is dropped or kept by its kind.
    const Bytes data{42}, command{255, 254, 5};
    q.AppendData(data.data(), data.size());
    q.AppendCommand(command);
    q.Consume(1);  // into the first piece left (or the new data)
    q.DropData();
    // Either the first byte left went, or (nothing left) the new data did.
    Bytes expected = c.left.empty() ? Bytes{} : Bytes(c.left.begin() + 1, c.left.end());
    expected.insert(expected.end(), command.begin(), command.end());
    EXPECT_EQ(Contents(q), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClientQueueDrop, ::testing::ValuesIn(kDropCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
