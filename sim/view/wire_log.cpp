/*
 * Groups the bytes on the line into rows, one for each exchange, with further rows for line events
 * and unasked bytes. Append merges bytes and events by time; FromProgram and FromDevice then move
 * the open exchange from command reply to operand, operand reply and, for an ADC read, two data
 * bytes. Its row is added at the start and rewritten at each step. The open exchange and the
 * unasked run each hold an index into rows_, so whatever removes rows must adjust both.
 */
#include "sim/view/wire_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "board/wire/wire_contract.h"
#include "res/translation.h"
#include "sim/view/exchange_meaning.h"

namespace sim {
namespace {

constexpr std::size_t kUnaskedPerRow = 8;

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    char b[4];
    for (std::uint8_t v : bytes) {
        std::snprintf(b, sizeof b, s.empty() ? "%02X" : " %02X", v);
        s += b;
    }
    return s;
}

// Columns on a terminal or in a text file: a wide (East Asian) character
// takes two, a UTF-8 continuation byte none.
std::size_t DisplayWidth(const std::string& text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80) continue;
        width += c >= 0xE1 && c <= 0xEF ? 2 : 1;  // U+1000 to U+FFFF: the CJK ranges in practice
    }
    return width;
}

std::string Column(const std::string& text, std::size_t width) {
    const std::size_t has = DisplayWidth(text);
    return has >= width ? text : text + std::string(width - has, ' ');
}

std::string Outcome(std::uint8_t reply) {
    if (reply == ACK_REPEAT) return Tr("repeat requested");
    if (reply == ACK_REJECTED) return Tr("rejected");
    return TrFormat("unexpected reply ({0})", {Hex({reply})});
}

}  // namespace

std::string WireLog::Row::Text() const {
    const std::size_t timeWidth = DisplayWidth(time);
    // Times are aligned right in 11 columns so that the decimal points line up: "12.345678" has 9
    // and gets 2 spaces. A longer time is kept whole.
    const std::string padded = timeWidth < 11 ? std::string(11 - timeWidth, ' ') + time : time;
    return padded + "  " + Column(sent, 7) + "  " + Column(answered, 14) + "  " + meaning;
}

std::string WireLog::HeaderText() {
    return Row{Tr("Time (s)"), Tr("PC sent"), Tr("Board answered"), Tr("Meaning")}.Text();
}

std::string WireLog::Time(Clock::time_point t) const {
    char s[32];
    std::snprintf(s, sizeof s, "%.6f", std::chrono::duration<double>(t - base_).count());
    return s;
}

void WireLog::AddRow(Clock::time_point t, std::string sent, std::string answered, std::string meaning) {
    rows_.push_back({Time(t), std::move(sent), std::move(answered), std::move(meaning)});
}

void WireLog::Show(const Exchange& e, const std::string& meaning) {
    Row& row = rows_[e.row];
    row.sent = Hex(e.sent);
    row.answered = Hex(e.answered);
    row.meaning = meaning;
}

void WireLog::Start(Exchange e, Clock::time_point t) {
    // A new exchange ends the run of unasked bytes; later ones get a row below this one, which
    // keeps the rows in time order.
    unaskedRow_.reset();
    AddRow(t, {}, {}, {});
    e.row = rows_.size() - 1;
    e.lastSent = t;
    open_ = std::move(e);
    Show(*open_, CommandName(open_->command) + " …");
}

void WireLog::Finish(const std::string& meaning) {
    Show(*open_, meaning);
    open_.reset();
}

// The exchange cannot go on: the program sent on, gave up, or the line changed.
void WireLog::Interrupt() {
    if (!open_) return;
    // e refers into open_, which Finish resets. Each text is built before that call, and e must
    // not be used after it.
    const Exchange& e = *open_;
    switch (e.stage) {
        case Stage::CommandReply: Finish(CommandName(e.command) + ": " + Tr("no reply")); break;
        case Stage::OperandNext: Finish(CommandName(e.command) + ": " + Tr("no operand followed")); break;
        case Stage::OperandReply: Finish(CommandMeaning(e.command, e.operand) + ": " + Tr("no reply")); break;
        case Stage::AdcData:
            Finish(CommandMeaning(e.command, e.operand) + ": " +
                   TrFormat("{0} of 2 data bytes", {std::to_string(e.data.size())}));
            break;
    }
}

void WireLog::FromProgram(std::uint8_t byte, Clock::time_point t) {
    // A byte counts as the first operand only once the board has accepted the command. At any
    // other stage it interrupts the open exchange.
    if (open_ && open_->stage == Stage::OperandNext) {
        open_->sent.push_back(byte);
        open_->operand = byte;
        open_->operandSends = 1;
        open_->stage = Stage::OperandReply;
        open_->lastSent = t;
        Show(*open_, CommandMeaning(open_->command, byte) + " …");
        return;
    }
    Interrupt();
    Exchange e;
    // Set when the board answered the first send of an operand with ACK_REPEAT. This byte is then
    // that operand and not a command, and gets a row of its own. With operandSends at 2, a second
    // repeat request does not set it again.
    if (resendOperandOf_) {
        // The operand again, after the board asked for it once more.
        e.command = *resendOperandOf_;
        e.operand = byte;
        e.operandSends = 2;
        e.stage = Stage::OperandReply;
        e.sent = {byte};
        resendOperandOf_.reset();
        Start(std::move(e), t);
        Show(*open_, CommandMeaning(open_->command, byte) + " …");
        return;
    }
    e.command = byte;
    e.sent = {byte};
    Start(std::move(e), t);
}

void WireLog::FromDevice(std::uint8_t byte, Clock::time_point t) {
    // While the operand is due the board has nothing to answer, so a byte arriving then counts as
    // unasked and leaves the exchange open.
    const bool awaited = open_ && open_->stage != Stage::OperandNext;
    if (!awaited) {
        // Nothing asked for it: a reply too late for the program, or unasked.
        if (!unaskedRow_ || unaskedCount_ >= kUnaskedPerRow) {
            // A row takes kUnaskedPerRow bytes, so the ninth in a run opens another.
            AddRow(t, {}, {}, Tr("sent unasked"));
            unaskedRow_ = rows_.size() - 1;
            unaskedCount_ = 0;
        }
        Row& row = rows_[*unaskedRow_];
        std::vector<std::uint8_t> one{byte};
        if (!row.answered.empty()) row.answered += ' ';
        row.answered += Hex(one);
        ++unaskedCount_;
        return;
    }
    Exchange& e = *open_;
    e.answered.push_back(byte);
    switch (e.stage) {
        case Stage::CommandReply:
            if (byte == ACK_ACCEPTED && TakesOperand(e.command)) {
                e.stage = Stage::OperandNext;
                Show(e, CommandName(e.command) + " …");
            } else if (byte == ACK_ACCEPTED) {
                Finish(CommandName(e.command));
            } else {
                Finish(CommandName(e.command) + ": " + Outcome(byte));
            }
            break;
        case Stage::OperandReply:
            if (byte == ACK_ACCEPTED && e.command == CMD_READ_ADC) {
                e.stage = Stage::AdcData;
                Show(e, CommandMeaning(e.command, e.operand) + " …");
            } else if (byte == ACK_ACCEPTED) {
                Finish(CommandMeaning(e.command, e.operand));
            } else {
                // Recorded before Finish, which resets the exchange that e refers to.
                if (byte == ACK_REPEAT && e.operandSends == 1) resendOperandOf_ = e.command;
                Finish(CommandMeaning(e.command, e.operand) + ": " + Outcome(byte));
            }
            break;
        case Stage::AdcData:
            e.data.push_back(byte);
            // The low byte comes first: 0x34 then 0x12 gives 0x1234. After one byte the row goes
            // on waiting.
            if (e.data.size() == 2)
                Finish(AdcMeaning(e.operand, static_cast<std::uint16_t>(e.data[0] | e.data[1] << 8)));
            else
                Show(e, CommandMeaning(e.command, e.operand) + " …");
            break;
        case Stage::OperandNext: break;
    }
}

void WireLog::OnLineEvent(const LineEvent& event) {
    // Any line event breaks off the exchange and drops a pending operand resend, so the next
    // program byte is read as a command.
    Interrupt();
    resendOperandOf_.reset();
    unaskedRow_.reset();
    switch (event.kind) {
        case LineEvent::Kind::ProgramOpened:
            // Moved before the row is added, so this row reads 0.000000. Rows already written keep
            // the times they had.
            base_ = event.time;
            AddRow(event.time, {}, {}, Tr("The program opened the port"));
            break;
        case LineEvent::Kind::ProgramClosed: AddRow(event.time, {}, {}, Tr("The program closed the port")); break;
        case LineEvent::Kind::Unplugged:
            AddRow(event.time, {}, {}, Tr("Unplugged: the program's reads and writes fail"));
            break;
        case LineEvent::Kind::PluggedIn:
            AddRow(event.time, {}, {}, Tr("Plugged in: the port can be opened again"));
            break;
        case LineEvent::Kind::ExclusiveReleased:
            AddRow(event.time, {}, {}, Tr("The program left the port locked: unlocked"));
            break;
    }
}

std::size_t WireLog::Append(const std::vector<TraceEntry>& bytes, const std::vector<LineEvent>& events) {
    auto b = bytes.begin();
    auto e = events.begin();
    while (b != bytes.end() || e != events.end()) {
        // On equal times the event goes first, so a byte stamped with the moment of the open lands
        // below its row and counts from the new base.
        if (e != events.end() && (b == bytes.end() || e->time <= b->time)) {
            OnLineEvent(*e++);
            continue;
        }
        if (b->direction == TraceEntry::Direction::FromProgram)
            FromProgram(b->byte, b->time);
        else
            FromDevice(b->byte, b->time);
        ++b;
    }
    std::size_t dropped = 0;
    while (rows_.size() > limit_) {
        rows_.pop_front();
        ++dropped;
    }
    if (dropped > 0) {
        // Indices shift with the dropped rows: with 3 dropped, an exchange at row 10 moves to 7,
        // while one at row 2 has lost its row and is abandoned.
        if (open_ && open_->row < dropped) open_.reset();
        if (open_) open_->row -= dropped;
        if (unaskedRow_ && *unaskedRow_ < dropped) unaskedRow_.reset();
        if (unaskedRow_) *unaskedRow_ -= dropped;
    }
    return dropped;
}

void WireLog::Expire(Clock::time_point now) {
    if (!open_ || open_->stage == Stage::OperandNext) return;
    // The timeout runs from the program's last byte, and only while the board owes a reply; before
    // an operand it is the program's turn.
    if (now - open_->lastSent < std::chrono::milliseconds(PORT_TIMEOUT_MS)) return;
    Interrupt();
    resendOperandOf_.reset();
}

void WireLog::Clear() {
    unaskedRow_.reset();
    if (!open_) {
        rows_.clear();
        return;
    }
    // The exchange under way keeps its row, so its reply still finds it.
    Row row = std::move(rows_[open_->row]);
    rows_.clear();
    rows_.push_back(std::move(row));
    open_->row = 0;
}

bool WireLog::Save(const std::string& path, std::string* error) const {
    // Cleared so that an older error is not reported; EIO stands in when the stream fails without
    // setting errno.
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) {
        out << HeaderText() << '\n';
        for (const Row& r : rows_) out << r.Text() << '\n';
        // Closed before the check below, so that a write error which shows only when the buffer is
        // flushed still counts as a failure.
        out.close();
    }
    if (!out) {
        *error = std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

}  // namespace sim
