// Soak: the real, shown main dialog's own handlers (Connect, Apply, the check
// boxes, the tick) called directly, many thousands of times, against the
// virtual board with random fast faults and now and then a pulled adapter.
// Every exchange is checked against a shadow of the board's firmware, and the
// process's memory and descriptors must stay flat.
//
//   dialog_soak [exchanges] [--seed N] [--rss-growth-mb N]
//
// Needs a display (tools/soak.sh provides one).
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/textctrl.h>

#include "res/resource_ids.h"
#include "sim/device_model.h"
#include "tests/app/app_rig.h"
#include "tests/app/close_counter.h"
#include "tests/support/gui_test_support.h"
#include "tests/support/temp_runtime_dir.h"
#include "res/string_table.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
using Kind = sim::Fault::Kind;
using namespace std::chrono_literals;

// Calls the dialog's handlers in a seeded random mix and predicts the outcome of each exchange
// with an Oracle, a second device model that is given the same fault. Soak::Run picks Tick, Click,
// Apply or PullTheAdapter; the first three, like Connect, go through Exchange, which compares wire
// bytes, board state and message boxes. The oracle has to see the same bytes as the board, so Pump
// feeds it what the dialog's own timer sent. A watchdog thread shares only progress_ and done_
// with the main thread. main fills g_options before wxEntry and returns g_status after it.
const wxString kCommError = wxString::FromUTF8("通信エラーが発生しました。");

// The seed fixes the random choices, so a failing run can be repeated with the seed printed at its
// end.
struct Options {
    long exchanges = 20000;
    unsigned long seed = 1;
    long rssGrowthMb = 48;
};

// Reaches the dialog's protected handlers, as its event table would.
struct Handlers : CMainDialog {
    // Naming the member through the derived class satisfies the access check for protected
    // members. The pointer keeps the base class's type, so it can be applied to d, which is not a
    // Handlers.
    static void Connect(CMainDialog& d) {
        wxCommandEvent event(wxEVT_BUTTON, IDC_CONNECT);
        (d.*(&Handlers::OnConnect))(event);
    }
    static void Apply(CMainDialog& d) {
        wxCommandEvent event(wxEVT_BUTTON, IDC_APPLY);
        (d.*(&Handlers::OnApply))(event);
    }
    static void CheckBox(CMainDialog& d, int id) {
        // SetValue sends no event of its own, so the handler runs just once, from the direct call
        // below.
        auto* box = wxStaticCast(d.FindWindow(id), wxCheckBox);
        box->SetValue(!box->GetValue());  // an automatic check box toggles first
        wxCommandEvent event(wxEVT_CHECKBOX, id);
        event.SetInt(box->GetValue());
        (d.*(&Handlers::OnCmdMsg))(event);
    }
    static void Tick(CMainDialog& d, wxTimer& source) {
        wxTimerEvent event(source);
        (d.*(&Handlers::OnTimer))(event);
    }
};

// The board's firmware as the program should meet it: the same faults on the
// same byte, and the program's side of the protocol on top.
class Oracle {
public:
    void SetTemperature(double celsius) { model_.SetTemperature(celsius); }
    void Feed(std::uint8_t byte) { FeedModel(byte); }  // an exchange nobody scripted
    const sim::DeviceModel& Model() const { return model_; }
    // False while the firmware holds a command byte whose operand never got through, as after an
    // operand refused twice. The next byte is then taken as that operand, whatever the program
    // meant by it.
    bool BoardIdle() const { return !awaitingOperand_; }

    // Resets only what belongs to one exchange. The model, a pending operand and the acknowledged
    // total carry on, as they do on the board.
    void Start(std::optional<sim::Fault> fault) {
        fault_ = std::move(fault);
        index_ = 0;
        received_.clear();
        hitFault_ = false;
    }
    const Bytes& Received() const { return received_; }
    std::size_t Acknowledged() const { return acknowledged_; }
    // Also true for faults the exchange survives, such as one repeat or a late reply.
    bool HitFault() const { return hitFault_; }

    bool Lcd(const std::string& line1, const std::string& line2) {
        // Stops at the first byte that is not acknowledged, as the program should. An update takes
        // 1 + 2 + 2 * n1 + 2 + 2 * n2 bytes without re-sends: 9 for "Hi" and an empty line.
        if (!Send(CMD_LCD_START) || !Command(CMD_LCD_INSTRUCTION, LCD_DISPLAY_ON_CURSOR)) return false;
        for (const char c : line1)
            if (!Command(CMD_LCD_CHAR, static_cast<std::uint8_t>(c))) return false;
        if (!Command(CMD_LCD_INSTRUCTION, LCD_SECOND_LINE)) return false;
        for (const char c : line2)
            if (!Command(CMD_LCD_CHAR, static_cast<std::uint8_t>(c))) return false;
        return true;
    }
    bool Outputs(std::uint8_t value) { return Command(CMD_WRITE_PORT, value); }
    std::optional<std::uint16_t> Adc() {
        Bytes data;
        if (!Command(CMD_READ_ADC, 0, &data) || data.size() < 2) return std::nullopt;
        // The low byte comes first: 0x00, 0x80 gives 0 + 256 * 128 = 32768. Unasked bytes behind
        // these two are ignored.
        return static_cast<std::uint16_t>(data[0] + 256 * data[1]);
    }

private:
    bool Command(std::uint8_t command, std::uint8_t operand, Bytes* data = nullptr) {
        // The operand is sent only after the command byte was acknowledged, and data can come only
        // with the operand's reply.
        return Send(command) && Send(operand, data);
    }

    // One acknowledged byte: at most one re-send on 0xFE.
    bool Send(std::uint8_t byte, Bytes* data = nullptr) {
        // The first repeat request makes repeats 1 and sends the byte again; the second makes it 2
        // and the exchange fails.
        for (int repeats = 0;;) {
            const Bytes reply = Reply(byte);
            if (reply.empty()) return false;
            if (reply[0] == ACK_ACCEPTED) {
                ++acknowledged_;
                if (data) data->assign(reply.begin() + 1, reply.end());
                return true;
            }
            if (reply[0] == ACK_REPEAT && ++repeats < 2) continue;
            return false;
        }
    }

    Bytes Reply(std::uint8_t byte) {
        // Re-sends count as well, so the index follows the bytes on the wire, not the bytes of the
        // message.
        const std::size_t i = index_++;
        received_.push_back(byte);
        if (fault_) {
            const sim::Fault& f = *fault_;
            // A repeat fault at byte 5 with count 2 covers indexes 5 and 6, the byte and its
            // re-send, so Send gives up. With count 1 the re-send at 6 reaches the model.
            const std::size_t span = f.kind == Kind::Repeat ? static_cast<std::size_t>(f.count) : 1;
            if (i >= f.atByte && i < f.atByte + span) {
                hitFault_ = true;
                switch (f.kind) {
                    // The byte is not fed to the model, and a pending command is dropped with it.
                    // A repeat request also withholds the byte but leaves a pending command
                    // waiting.
                    case Kind::Reject: Abandon(); return {ACK_REJECTED};
                    case Kind::Repeat: return {ACK_REPEAT};
                    case Kind::Garbage: Abandon(); return {f.value};
                    case Kind::Unasked: {
                        // The byte does its normal work here; the extra bytes only follow the
                        // genuine reply.
                        Bytes reply = FeedModel(byte);
                        reply.insert(reply.end(), f.bytes.begin(), f.bytes.end());
                        return reply;
                    }
                    default: break;  // a reply late but within the time-out
                }
            }
        }
        return FeedModel(byte);
    }

    Bytes FeedModel(std::uint8_t byte) {
        // An operand may have the value of a command, so this must be tested first. The katakana
        // byte 0xD3 sent as a character is not a CMD_READ_ADC.
        if (awaitingOperand_) {
            awaitingOperand_ = false;
        } else if (byte == CMD_READ_ADC || byte == CMD_LCD_INSTRUCTION || byte == CMD_LCD_CHAR ||
                   byte == CMD_WRITE_PORT) {
            awaitingOperand_ = true;
        }
        return model_.Feed(byte);
    }

    void Abandon() {
        // Model and flag are cleared together, or BoardIdle would no longer describe the model.
        model_.Abandon();
        awaitingOperand_ = false;
    }

    sim::DeviceModel model_;
    bool awaitingOperand_ = false;
    std::optional<sim::Fault> fault_;
    std::size_t index_ = 0;
    Bytes received_;
    std::size_t acknowledged_ = 0;
    bool hitFault_ = false;
};

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Reject: return "reject";
        case Kind::Repeat: return "repeat";
        case Kind::Garbage: return "garbage";
        case Kind::LateReply: return "late";
        case Kind::Unasked: return "unasked";
        case Kind::HangUp: return "hang-up";
        default: return "other";
    }
}

struct Resources {
    long rssKb = 0, hwmKb = 0;
    int fds = 0;
};

Resources Measure() {
    Resources r;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The label is 6 characters long and atol skips the blanks after it. A field that is not
        // found stays 0.
        if (line.rfind("VmRSS:", 0) == 0) r.rssKb = std::atol(line.c_str() + 6);
        if (line.rfind("VmHWM:", 0) == 0) r.hwmKb = std::atol(line.c_str() + 6);
    }
    // The status stream is still open and counts in each measurement alike, so it does not affect
    // the differences.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++r.fds;
    --r.fds;  // the iterator's own
    return r;
}

void Print(const char* when, long exchanges, const Resources& r) {
    std::printf("%-12s exchanges %7ld  VmRSS %7ld kB  VmHWM %7ld kB  descriptors %d\n", when, exchanges, r.rssKb,
                r.hwmKb, r.fds);
    std::fflush(stdout);
}

// Cuts or fills to the full line, so a comparison also shows whether remains of an older, longer
// text are left.
std::string Padded(const std::string& text) { return (text + std::string(LCD_LINE_MAX, ' ')).substr(0, LCD_LINE_MAX); }

class Soak {
public:
    explicit Soak(const Options& options) : options_(options), rng_(options.seed) {}

    int Run() {
        const auto started = Clock::now();
        const Resources atStart = Measure();
        Print("start", 0, atStart);
        // Started before the first board exists, so a hang while connecting is caught too.
        std::thread watchdog([this] { Watch(); });

        NewBoardAndDialog();
        Resources afterWarmUp{};
        // One fifth of a short run, at most 2000: the default 20000 / 5 = 4000 is cut to 2000.
        const long warmUp = std::min<long>(2000, options_.exchanges / 5);
        // A lasting disagreement would fail each exchange from then on, so the run stops at 20
        // failures.
        for (long n = 1; n <= options_.exchanges && failures_ < 20; ++n) {
            progress_ = n;
            // About 13 times in the default 20000 exchanges.
            if (Chance(1.0 / 1500)) {
                PullTheAdapter();
            } else {
                switch (Pick({35, 35, 30})) {
                    case 0: Tick(); break;
                    case 1: Click(); break;
                    default: Apply(); break;
                }
            }
            if (n % 200 == 0) Pump();
            if (n == warmUp) {
                afterWarmUp = Measure();
                Print("warmed up", n, afterWarmUp);
            }
            if (n % 10000 == 0) Print("progress", n, Measure());
        }
        // Taken while a board and dialog still exist, as they did after warm-up, so that the two
        // can be compared.
        const Resources atEnd = Measure();
        Print("end", progress_, atEnd);
        // The timer names the dialog as its owner, so it goes before the rig.
        tickSource_.reset();
        rig_.reset();
        const Resources afterTearDown = Measure();
        Print("torn down", progress_, afterTearDown);
        // Set only after the tear-down, which is thereby watched as well. The join may take up to
        // the watchdog's half-second sleep.
        done_ = true;
        watchdog.join();

        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        // Connects count attempts, including those repeated after an injected fault.
        std::printf("\nexchanges %ld (ticks %ld, clicks %ld, applies %ld, connects %ld), seed %lu\n", progress_.load(),
                    counts_["tick"], counts_["click"], counts_["apply"], counts_["connect"], options_.seed);
        std::printf("acknowledged bytes %zu, bytes received by the board %zu\n", acknowledged_, received_);
        std::printf("faults injected:");
        for (const auto& [kind, count] : faults_) std::printf(" %s %ld", kind.c_str(), count);
        std::printf("\nfaults that hit an exchange %ld; failed exchanges %ld\n", faultsHit_, failedExchanges_);
        std::printf("message boxes shown %ld (expected %ld)\n", messages_, expectedMessages_);
        std::printf("peak memory VmHWM %ld kB; VmRSS after warm-up %ld kB, at end %ld kB\n", atEnd.hwmKb,
                    afterWarmUp.rssKb, atEnd.rssKb);
        std::printf("descriptors at start %d, after warm-up %d, at end %d, after tear-down %d\n", atStart.fds,
                    afterWarmUp.fds, atEnd.fds, afterTearDown.fds);
        std::printf("time %.1f s (%.0f acknowledged bytes/s)\n", seconds, static_cast<double>(acknowledged_) / seconds);

        // The toolkit opens a descriptor or two for good with its first
        // window, so the comparison is between like states after warm-up.
        if (atEnd.fds > afterWarmUp.fds) Fail("descriptors grew");
        // The bound is in megabytes and the measurement in kB: 48 * 1024 = 49152 kB by default.
        if (atEnd.rssKb - afterWarmUp.rssKb > options_.rssGrowthMb * 1024) Fail("VmRSS grew beyond the bound");
        if (acknowledged_ < 100000) std::printf("note: fewer than 100000 acknowledged bytes\n");
        std::printf("%s\n", failures_ == 0 ? "SOAK PASSED" : "SOAK FAILED");
        return failures_ == 0 ? 0 : 1;
    }

private:
    // --- randomness --------------------------------------------------------
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    // Gives an index with the probability weight / sum; the weights need not add up to 100.
    std::size_t Pick(std::initializer_list<double> weights) {
        std::discrete_distribution<std::size_t> d(weights);
        return d(rng_);
    }

    // Fast faults only: none of them sits out a time-out.
    std::optional<sim::Fault> RandomFault(std::size_t wireLength) {
        if (!Chance(0.4)) return std::nullopt;
        sim::Fault f{};
        // wireLength must be at least 1, or the range is empty. The position counts from the
        // handler's first byte.
        f.atByte = static_cast<std::size_t>(Between(0, static_cast<int>(wireLength) - 1));
        switch (Pick({20, 20, 15, 15, 15, 15})) {
            case 0: f.kind = Kind::Reject; break;
            case 1:
                f.kind = Kind::Repeat;
                f.count = 1;
                break;
            case 2:
                f.kind = Kind::Repeat;
                f.count = 2;
                break;
            case 3:
                f.kind = Kind::Garbage;
                // One of the three acknowledgement values would be a regular answer, not garbage,
                // so those are drawn again.
                do f.value = static_cast<std::uint8_t>(Between(0, 255));
                while (f.value == ACK_ACCEPTED || f.value == ACK_REJECTED || f.value == ACK_REPEAT);
                break;
            case 4:
                f.kind = Kind::Unasked;
                // Acknowledgement values are allowed here: the oracle lets none of these bytes
                // answer the next one sent.
                for (int i = Between(1, 3); i > 0; --i) f.bytes.push_back(static_cast<std::uint8_t>(Between(0, 255)));
                break;
            default:
                f.kind = Kind::LateReply;
                f.delay = std::chrono::milliseconds(Between(1, 20));
                break;
        }
        ++faults_[f.kind == Kind::Repeat ? (f.count == 1 ? "repeat-once" : "repeat-twice") : KindName(f.kind)];
        return f;
    }

    std::string RandomLine() {
        // ASCII and half-width katakana, now and then longer than the 40 sent.
        std::string utf8;
        // One line in ten may have up to 48 characters, the others up to 24; 0 gives an empty
        // line.
        for (int i = Between(0, Chance(0.1) ? 48 : 24); i > 0; --i) {
            if (Chance(0.2)) {
                // U+FF61 to U+FF9F, the 63 half-width forms that BoardBytes maps to 0xA1 to 0xDF.
                utf8 += wxString(wxUniChar(0xFF61 + Between(0, 0x3E))).utf8_string();
            } else {
                // The range holds no line break, so the box text keeps exactly two lines.
                utf8 += static_cast<char>(Between(0x20, 0x7D));
            }
        }
        return utf8;
    }

    // The line as the board should get it: code page 932, at most 40 bytes.
    static std::string BoardBytes(const std::string& utf8) {
        std::string bytes;
        const wxString text = wxString::FromUTF8(utf8);
        for (const wxUniChar c : text) {
            const auto u = static_cast<std::uint32_t>(c.GetValue());
            // For U+FF71: 0xFF71 - 0xFF61 + 0xA1 = 0xB1. One character gives one byte, so the cut
            // below cannot split one.
            bytes += static_cast<char>(u >= 0xFF61 ? u - 0xFF61 + 0xA1 : u);
        }
        return bytes.substr(0, LCD_LINE_MAX);
    }

    // --- checks ------------------------------------------------------------
    void Fail(const std::string& what) {
        ++failures_;
        std::printf("MISMATCH at exchange %ld: %s\n", progress_.load(), what.c_str());
        std::fflush(stdout);
    }

    // Runs one handler with the fault on its bytes and checks the wire, the
    // board and the messages; returns the oracle's verdict.
    template <class Handler, class Expect>
    bool Exchange(const char* what, std::size_t wireLength, Handler handler, Expect expect, bool messageOnFailure) {
        ++counts_[what];
        const std::optional<sim::Fault> fault = RandomFault(wireLength);
        oracle_.Start(fault);
        // Empties the trace, so that what is taken after the handler holds this exchange only.
        board().TakeTrace();
        if (fault) {
            sim::Fault scripted = *fault;
            // The board counts from its own first byte, the oracle from the exchange's. With 1000
            // bytes received so far, position 7 becomes 1007.
            scripted.atByte += board().ReceivedCount();
            board().AddFault(scripted);
        }
        const std::size_t ackedBefore = oracle_.Acknowledged();
        // The handler must run before expect, which reads the check boxes and the temperature box
        // as the handler left them.
        handler();
        const bool ok = expect();
        // A fault the exchange never reached must not strike the next one, for which the oracle
        // would not expect it.
        board().ClearFaults();

        acknowledged_ += oracle_.Acknowledged() - ackedBefore;
        faultsHit_ += oracle_.HitFault();
        failedExchanges_ += !ok;
        Bytes received;
        for (const sim::TraceEntry& e : board().TakeTrace().entries)
            if (e.direction == sim::TraceEntry::Direction::FromProgram) received.push_back(e.byte);
        received_ += received.size();
        // Re-sent bytes are in both lists, so a missing or surplus re-send shows up here.
        if (received != oracle_.Received())
            Fail(std::string(what) + ": the wire differs from the protocol's (" + std::to_string(received.size()) +
                 " bytes, expected " + std::to_string(oracle_.Received().size()) + ")");
        CheckBoardMatchesOracle(what);
        // One box at most, and only from handlers that report a failure to the user.
        const long expected = messageOnFailure && !ok ? 1 : 0;
        CheckMessages(what, expected);
        return ok;
    }

    void CheckMessages(const char* what, long expected) {
        const long shown = static_cast<long>(catcher_.messages.size());
        messages_ += shown;
        expectedMessages_ += expected;
        if (shown != expected)
            Fail(std::string(what) + ": " + std::to_string(shown) + " message boxes, expected " +
                 std::to_string(expected));
        for (const ShownMessage& m : catcher_.messages)
            if (m.text != kCommError) Fail(std::string(what) + ": message " + m.text.utf8_string());
        // Cleared after each check, so a box is counted once and charged to the step that showed
        // it.
        catcher_.messages.clear();
    }

    void CheckBoardMatchesOracle(const char* what) {
        const sim::DeviceState real = board().State();
        const sim::DeviceState shadow = oracle_.Model().State();
        if (real.ddram != shadow.ddram || real.addressCounter != shadow.addressCounter ||
            real.outputs != shadow.outputs || real.displayOn != shadow.displayOn)
            Fail(std::string(what) + ": the board's state differs from the firmware's");
    }

    bool Connected() const {
        return dialog().m_hPort != INVALID_HANDLE_VALUE && !rig_->Get<wxButton>(IDC_CONNECT)->IsEnabled() &&
               rig_->Get<wxButton>(IDC_APPLY)->IsEnabled();
    }

    std::uint8_t CheckedOutputByte() const {
        std::uint8_t value = 0xF0;
        // Outputs are active low and the four ids must be consecutive. With PO4 and PO6 checked, i
        // = 0 and 2 clear 0x10 and 0x40: 0xF0 becomes 0xA0.
        for (int i = 0; i < 4; ++i)
            if (rig_->Get<wxCheckBox>(IDC_PO4 + i)->IsChecked()) value &= static_cast<std::uint8_t>(~(0x10 << i));
        return value;
    }

    // --- the handlers ------------------------------------------------------
    void Tick() {
        if (Chance(0.05)) {
            // From -20.0 to 60.0 in steps of 0.1. Board and oracle must get the same value, or the
            // next readings differ.
            const double celsius = Between(-200, 600) / 10.0;
            board().SetTemperature(celsius);
            oracle_.SetTemperature(celsius);
        }
        Exchange(
            "tick", 2, [&] { Handlers::Tick(dialog(), *tickSource_); },
            [&] {
                const std::optional<std::uint16_t> sample = oracle_.Adc();
                // A failed reading leaves the text empty, and the box must then be empty too. The
                // width of 4 pads short values: 5.0 is expected as " 5.0".
                char text[32] = "";
                if (sample) std::snprintf(text, sizeof text, "%4.1f", TemperatureFromAdc(*sample));
                if (rig_->Temperature() != text)
                    Fail("tick: temperature box \"" + rig_->Temperature().utf8_string() + "\", expected \"" + text +
                         "\"");
                return sample.has_value();
            },
            false);
    }

    void Click() {
        // A click that fails on the wire still leaves the box toggled. The next click sends the
        // state of all four boxes, so the outputs catch up.
        const int id = IDC_PO4 + Between(0, 3);
        Exchange(
            "click", 2, [&] { Handlers::CheckBox(dialog(), id); }, [&] { return oracle_.Outputs(CheckedOutputByte()); },
            false);
    }

    void Apply() {
        const std::string line1 = RandomLine(), line2 = RandomLine();
        rig_->SetLcdText(wxString::FromUTF8(line1 + "\n" + line2));
        const std::string bytes1 = BoardBytes(line1), bytes2 = BoardBytes(line2);
        // Read before the exchange, which changes it.
        const bool idle = oracle_.BoardIdle();
        const bool ok = Exchange(
            "apply", LcdWire(bytes1, bytes2).size(), [&] { Handlers::Apply(dialog()); },
            [&] { return oracle_.Lcd(bytes1, bytes2); }, true);
        // The display is compared with the text itself only when no fault and no leftover operand
        // could have altered it. Other cases rest on the comparison with the oracle.
        if (ok && idle && !oracle_.HitFault()) {
            const sim::DeviceState state = board().State();
            if (state.ddram.substr(0x00, LCD_LINE_MAX) != Padded(bytes1) ||
                state.ddram.substr(0x40, LCD_LINE_MAX) != Padded(bytes2))
                Fail("apply: the LCD does not show the box text");
        }
        // Holds after a failed Apply too: an error reply must not cost the connection.
        if (!Connected()) Fail("apply: no longer connected");
    }

    void Connect() {
        // Repeats until the greeting gets through; each attempt draws its own fault.
        for (;;) {
            const std::string line1(res::kGreetingLine1), line2(res::kGreetingLine2);
            int fdDuringBox = -1;
            // The port is still open while the box is up and closed after it, so this is the
            // moment to note its descriptor.
            catcher_.onMessage = [&] { fdDuringBox = dialog().m_hPort.fd; };
            // Descriptor numbers are reused, so closes of an earlier port must not count for this
            // one.
            ResetCloseCounts();
            bool lcdOk = false;
            Exchange(
                "connect", LcdWire(line1, line2).size() + 2, [&] { Handlers::Connect(dialog()); },
                [&] {
                    lcdOk = oracle_.Lcd(line1, line2);
                    // The output byte follows a complete greeting, and its failure does not make
                    // Connect fail, so the result is dropped.
                    if (lcdOk) oracle_.Outputs(CheckedOutputByte());
                    return lcdOk;
                },
                true);
            // The callback refers to fdDuringBox, which ends with this pass of the loop.
            catcher_.onMessage = nullptr;
            if (lcdOk) {
                if (!Connected()) Fail("connect: not connected");
                return;
            }
            if (dialog().m_hPort != INVALID_HANDLE_VALUE || CloseCount(fdDuringBox) != 1)
                Fail("connect: a failed Connect did not close its port exactly once");
        }
    }

    // Hang-up: the first tick closes the port and the dialog is disconnected,
    // the handlers then send nothing and say nothing; then the window closed
    // and a fresh board and dialog connected.
    void PullTheAdapter() {
        ++faults_["hang-up"];
        // Noted before the tick, which closes the port and takes the descriptor out of the dialog.
        const int fd = dialog().m_hPort.fd;
        ResetCloseCounts();
        board().HangUp();
        Handlers::Tick(dialog(), *tickSource_);
        if (!rig_->Temperature().empty()) Fail("hang-up: the temperature box still shows a value");
        if (!rig_->Disconnected()) Fail("hang-up: the dialog is not disconnected after the tick");
        if (CloseCount(fd) != 1) Fail("hang-up: the tick did not close the port exactly once");
        CheckMessages("hang-up tick", 0);
        // With the port closed, a click and an Apply must pass without a message box.
        Handlers::CheckBox(dialog(), IDC_PO4 + Between(0, 3));
        CheckMessages("hang-up click", 0);
        Handlers::Apply(dialog());
        CheckMessages("hang-up apply", 0);
        dialog().Close();
        Pump();
        tickSource_.reset();
        // Deleted here rather than by the rig, so that closes made by the destructor can be
        // counted; the null pointer keeps the rig from using it again.
        delete rig_->dialog;
        rig_->dialog = nullptr;
        if (CloseCount(fd) != 1) Fail("hang-up: the port was closed again with the window");
        // Without this the new rig would be built while the old board still existed, since
        // make_unique runs before the assignment drops the old one.
        rig_.reset();
        NewBoardAndDialog();
    }

    void NewBoardAndDialog() {
        rig_ = std::make_unique<AppRig>();
        if (!rig_->dialog) {
            Fail("no board or dialog");
            std::exit(1);
        }
        // A fresh board needs a fresh shadow, in place before Pump feeds the first bytes.
        oracle_ = Oracle();
        // Never started: it only gives the directly called tick handler its id and owner.
        tickSource_ = std::make_unique<wxTimer>(rig_->dialog, CMainDialog::kTimerId);
        dialog().Show();
        PumpUntil([&] { return dialog().IsShownOnScreen(); }, 2s);
        Pump();
        Connect();
    }

    // Lets the window paint and its own timer tick; what that tick sent is
    // fed to the shadow so it keeps step.
    void Pump() {
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        while (loop && loop->Pending()) loop->Dispatch();
        wxTheApp->ProcessIdle();
        // No fault is set at this point, so the bytes can go straight into the model.
        for (const sim::TraceEntry& e : board().TakeTrace().entries)
            if (e.direction == sim::TraceEntry::Direction::FromProgram) oracle_.Feed(e.byte);
        CheckMessages("pump", 0);
    }

    void Watch() {
        long last = -1;
        auto lastChange = Clock::now();
        while (!done_) {
            std::this_thread::sleep_for(500ms);
            // last starts at -1, so the first pass counts as progress and starts the 30 seconds.
            if (progress_ != last) {
                last = progress_;
                lastChange = Clock::now();
            } else if (Clock::now() - lastChange > 30s) {
                std::fprintf(stderr, "*** no progress for 30 s at exchange %ld: stopping\n", last);
                // Leaves without destructors or exit handlers, which could wait for the stuck main
                // thread.
                _exit(3);
            }
        }
    }

    sim::VirtualBoard& board() { return *rig_->board; }
    CMainDialog& dialog() const { return *rig_->dialog; }

    Options options_;
    std::mt19937_64 rng_;
    // Members are destroyed in reverse order: the timer goes before the rig, and the catcher
    // outlives the dialog.
    DialogCatcher catcher_;
    std::unique_ptr<AppRig> rig_;
    std::unique_ptr<wxTimer> tickSource_;
    Oracle oracle_;
    // Atomic because the watchdog reads them from its own thread.
    std::atomic<long> progress_{0};
    std::atomic<bool> done_{false};
    std::map<std::string, long> counts_, faults_;
    std::size_t acknowledged_ = 0, received_ = 0;
    long faultsHit_ = 0, failedExchanges_ = 0, messages_ = 0, expectedMessages_ = 0, failures_ = 0;
};

Options g_options;
// Stays 1 if the application ends before Run has returned, so that counts as a failure.
int g_status = 1;

class SoakApp : public wxApp {
public:
    // Does not call wxApp::OnInit, which would parse the command line and reject options such as
    // --seed.
    bool OnInit() override {
        // PullTheAdapter deletes the only window, which would otherwise end the main loop in
        // mid-run.
        SetExitOnFrameDelete(false);
        // Put off until the main loop runs, because Pump dispatches through the active event loop.
        CallAfter([this] {
            g_status = Soak(g_options).Run();
            ExitMainLoop();
        });
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(SoakApp);

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option without its value fails this test and ends in the usage message with status 2.
        if (arg == "--seed" && i + 1 < argc) {
            g_options.seed = std::strtoul(argv[++i], nullptr, 0);
        } else if (arg == "--rss-growth-mb" && i + 1 < argc) {
            g_options.rssGrowthMb = std::atol(argv[++i]);
        } else if (!arg.empty() && arg[0] != '-') {
            g_options.exchanges = std::atol(arg.c_str());
        } else {
            std::fprintf(stderr, "usage: %s [exchanges] [--seed N] [--rss-growth-mb N]\n", argv[0]);
            return 2;
        }
    }
    // COM1 of this run resolves here, so a board the user runs is left alone.
    const testsupport::TempRuntimeDir runtime("pelidrome-soak");
    if (!runtime.Made()) return 1;
    // Returns when the main loop has ended; the verdict is in g_status, not in its result.
    wxEntry(argc, argv);
    return g_status;
}
