#pragma once
// The bytes on the line as exchanges: one row for each command the program
// sent with what the board answered and what it meant, oldest dropped past
// a limit. Times count from the program's open of the port.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "sim/device_types.h"

namespace sim {

class WireLog {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kDefaultLimit = 5000;

    // Times count from start until the program opens the port.
    explicit WireLog(Clock::time_point start, std::size_t limit = kDefaultLimit) : base_(start), limit_(limit) {}

    struct Row {
        std::string time;          // seconds since the port was opened, "12.345678"
        std::string sent;          // what the PC sent, "D9 41"
        std::string answered;      // what the board answered, "FA FA"
        std::string meaning;       // "LCD char 'A' (41)"
        std::string Text() const;  // the row as a line of the saved file
    };
    static std::string HeaderText();

    // Adds bytes and line events, each list in time order. Returns how many
    // rows were dropped from the front to stay in the limit.
    std::size_t Append(const std::vector<TraceEntry>& bytes, const std::vector<LineEvent>& events = {});

    // Gives up on a reply the program has stopped waiting for.
    void Expire(Clock::time_point now);

    void Clear();
    const std::deque<Row>& Rows() const { return rows_; }

    // Writes the header and every row as plain UTF-8 text; false with the
    // reason in *error.
    bool Save(const std::string& path, std::string* error) const;

private:
    enum class Stage { CommandReply, OperandNext, OperandReply, AdcData };
    struct Exchange {
        std::size_t row = 0;  // index into rows_
        Clock::time_point lastSent;
        std::vector<std::uint8_t> sent, answered;
        std::uint8_t command = 0, operand = 0;
        Stage stage = Stage::CommandReply;
        int operandSends = 0;
        std::vector<std::uint8_t> data;
    };

    void FromProgram(std::uint8_t byte, Clock::time_point t);
    void FromDevice(std::uint8_t byte, Clock::time_point t);
    void OnLineEvent(const LineEvent& event);
    void Start(Exchange exchange, Clock::time_point t);
    void Show(const Exchange& e, const std::string& meaning);
    void Finish(const std::string& meaning);
    void Interrupt();
    void AddRow(Clock::time_point t, std::string sent, std::string answered, std::string meaning);
    std::string Time(Clock::time_point t) const;

    Clock::time_point base_;
    std::size_t limit_;
    std::deque<Row> rows_;
    std::optional<Exchange> open_;
    std::optional<std::uint8_t> resendOperandOf_;  // the operand was asked for again
    std::optional<std::size_t> unaskedRow_;        // collecting bytes nobody asked for
    std::size_t unaskedCount_ = 0;
};

}  // namespace sim
