// The real dialog against a board that hangs up, answers late, wrongly or not
// at all: what the user is told, what state the dialog is left in, and that
// the port is closed exactly once on the way out.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "res/resource_ids.h"
#include "tests/app/app_rig.h"
#include "tests/app/close_counter.h"
#include "tests/support/gui_test_support.h"
#include "res/string_table.h"
#include "tests/support/board_bytes.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
using Kind = sim::Fault::Kind;

const wxString kCommError = wxString::FromUTF8("通信エラーが発生しました。");
constexpr std::string_view kGreeting1 = res::kGreetingLine1;
constexpr std::string_view kGreeting2 = res::kGreetingLine2;
constexpr char kApplyText[] = "Apply text\nsecond line";

// The first 40 display positions of each LCD line start with the text.
void ExpectLcdShows(const sim::DeviceState& state, std::string_view line1, std::string_view line2) {
    EXPECT_EQ(state.ddram.substr(0x00, line1.size()), line1);
    EXPECT_EQ(state.ddram.substr(0x40, line2.size()), line2);
}

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// ---------------------------------------------------------------------------
// The adapter pulled while connected, then plugged in again.

// What meets the gone line first.
enum class FoundBy { Tick, Apply, CheckBox };

struct UnplugCase {
    const char* name;
    FoundBy by;
    bool message;  // "通信エラーが発生しました。" once
};

const UnplugCase kUnplugCases[] = {
    {"Tick", FoundBy::Tick, false},
    {"Apply", FoundBy::Apply, true},
    {"CheckBox", FoundBy::CheckBox, false},
};

void PrintTo(const UnplugCase& c, std::ostream* os) { *os << c.name; }

class Unplugged : public testing::TestWithParam<UnplugCase> {};

TEST_P(Unplugged, ClosesThePortOnceAndConnectWorksAgainAfterPlugIn) {
    const UnplugCase& c = GetParam();
    DialogCatcher catcher;
    AppRig rig;
    int ticks = 0;
    rig.dialog->Bind(wxEVT_TIMER, [&](wxTimerEvent& event) {
        ++ticks;
        event.Skip();
    });
    int fd = -1;
    RunModal(*rig.dialog, [&] {
        ResetCloseCounts();
        Click(rig.Get<wxButton>(IDC_CONNECT));
        ASSERT_TRUE(rig.Connected());
        fd = rig.dialog->m_hPort.fd;
        ASSERT_TRUE(PumpUntil([&] { return !rig.Temperature().empty(); }, 3s));

        rig.board->HangUp();
        const auto unplugged = Clock::now();
        switch (c.by) {
            case FoundBy::Tick: break;
            case FoundBy::Apply: Click(rig.Get<wxButton>(IDC_APPLY)); break;
            case FoundBy::CheckBox: Click(rig.Get<wxCheckBox>(IDC_PO6)); break;
        }
        if (c.by != FoundBy::Tick) {
            // Found by the click itself: no event has run since, so no tick
            // can have found it; and found without awaiting a reply.
            EXPECT_TRUE(rig.Disconnected());
            EXPECT_LT(Clock::now() - unplugged, PORT_TIMEOUT_MS * 1ms / 2);
        }
        // A tick comes within its period.
        ASSERT_TRUE(PumpUntil([&] { return rig.Disconnected(); }, 1500ms));
        EXPECT_LT(Clock::now() - unplugged, 1500ms);
        EXPECT_EQ(rig.Temperature(), "");
        EXPECT_EQ(CloseCount(fd), 1);
        ASSERT_EQ(catcher.messages.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(catcher.messages[0].text, kCommError);
        }

        // Disconnected now: ticks send nothing, and nothing is closed twice.
        const int ticksBefore = ticks;
        PumpFor(2200ms);
        EXPECT_GE(ticks - ticksBefore, 2);
        EXPECT_TRUE(rig.Disconnected());
        EXPECT_EQ(rig.Temperature(), "");
        EXPECT_EQ(CloseCount(fd), 1);
        EXPECT_EQ(catcher.messages.size(), c.message ? 1u : 0u);

        std::string error;
        ASSERT_TRUE(rig.board->PlugIn(&error)) << error;
        Click(rig.Get<wxButton>(IDC_CONNECT));
        ASSERT_TRUE(rig.Connected());
        // The new port may reuse the number; from here its closes count.
        ResetCloseCounts();
        fd = rig.dialog->m_hPort.fd;
        ExpectLcdShows(rig.board->State(), kGreeting1, kGreeting2);
        // The check box clicked while the line was gone counts now.
        EXPECT_EQ(rig.board->State().outputs, c.by == FoundBy::CheckBox ? 0xB0 : 0xF0);
        EXPECT_TRUE(PumpUntil([&] { return !rig.Temperature().empty(); }, 3s));
        EXPECT_EQ(catcher.messages.size(), c.message ? 1u : 0u);
    });
    delete rig.dialog;
    rig.dialog = nullptr;
    EXPECT_EQ(CloseCount(fd), 1);
}

INSTANTIATE_TEST_SUITE_P(Dialog, Unplugged, testing::ValuesIn(kUnplugCases),
                         [](const testing::TestParamInfo<UnplugCase>& caseInfo) { return caseInfo.param.name; });

// Unplugged with the window closed at once: the port is already closed, and
// Esc and the close box still end the dialog without delay.
enum class CloseBy { EscKey, CloseBox };

class UnpluggedThenClosed : public testing::TestWithParam<CloseBy> {};

TEST_P(UnpluggedThenClosed, TheWindowClosesAtOnce) {
    DialogCatcher catcher;
    AppRig rig;
    Clock::duration closing{};
    const int result = RunModal(*rig.dialog, [&] {
        Click(rig.Get<wxButton>(IDC_CONNECT));
        ASSERT_TRUE(rig.Connected());
        rig.board->HangUp();
        ASSERT_TRUE(PumpUntil([&] { return rig.Disconnected(); }, 1500ms));
        const double cpuBefore = ProcessCpuSeconds();
        const auto wallBefore = Clock::now();
        PumpFor(1s);
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
        // Loose: only a busy loop comes near it.
        EXPECT_LT(cpu, 0.3 * wall) << cpu << " s of CPU in " << wall << " s";

        const auto start = Clock::now();
        if (GetParam() == CloseBy::EscKey) {
            wxUIActionSimulator keys;
            keys.MouseMove(rig.dialog->GetScreenRect().GetPosition() + wxPoint(2, 2));
            keys.Char(WXK_ESCAPE);
        } else {
            rig.dialog->Close();
        }
        PumpUntil([&] { return !rig.dialog->IsModal(); }, 2s);
        closing = Clock::now() - start;
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_LT(closing, 500ms);
    EXPECT_TRUE(catcher.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Dialog, UnpluggedThenClosed, testing::Values(CloseBy::EscKey, CloseBy::CloseBox),
                         [](const testing::TestParamInfo<CloseBy>& caseInfo) {
                             return caseInfo.param == CloseBy::EscKey ? "EscKey" : "CloseBox";
                         });

// Ticks during the box of a failed Connect poll the still open port and may
// fill the temperature box; once the port is closed it must not stay.
TEST(FailedConnect, LeavesNoTemperatureBehindWhenThePortCloses) {
    DialogCatcher catcher;
    AppRig rig;
    bool filledDuringBox = false;
    RunModal(*rig.dialog, [&] {
        rig.board->AddFault(sim::Fault::At(Kind::Reject, 0));
        catcher.onMessage = [&] { filledDuringBox = PumpUntil([&] { return !rig.Temperature().empty(); }, 3s); };
        Click(rig.Get<wxButton>(IDC_CONNECT));
        ASSERT_EQ(catcher.messages.size(), 1u);
        EXPECT_TRUE(filledDuringBox);
        EXPECT_TRUE(rig.Disconnected());
        EXPECT_EQ(rig.Temperature(), "");
        PumpFor(1500ms);
        EXPECT_EQ(rig.Temperature(), "");
    });
}

// ---------------------------------------------------------------------------
// One fault in one handler's exchange.

enum class Phase {
    Connect,  // during the first LCD update (or the output byte after it)
    Apply,
    Tick,
    Output,  // a check-box click
};

struct FaultCase {
    const char* name;
    Phase phase;
    sim::Fault fault;  // atByte counts from the handler's first byte
    bool message;      // "通信エラーが発生しました。" expected
};

// Bytes of the greeting's LCD update; the output byte follows.
const std::size_t kGreetingWire = LcdWire(kGreeting1, kGreeting2).size();

const FaultCase kFaultCases[] = {
    {"ConnectRejectedFirstByte", Phase::Connect, sim::Fault::At(Kind::Reject, 0), true},
    {"ConnectGarbageMidLine", Phase::Connect, sim::Fault::Garbage(9, 0x00), true},
    // On a command byte: a twice-refused operand leaves the firmware waiting
    // for it, and the next update's 0xD5 would land on the display instead.
    {"ConnectRepeatTwice", Phase::Connect, sim::Fault::Repeat(3, 2), true},
    {"ConnectLatePastTimeout", Phase::Connect, sim::Fault::Late(20, 2300ms), true},
    {"ConnectSilenceMidUpdate", Phase::Connect, sim::Fault::At(Kind::Silence, 40), true},
    {"ConnectHangUpMidUpdate", Phase::Connect, sim::Fault::At(Kind::HangUp, 30), true},
    {"ConnectRepeatOnce", Phase::Connect, sim::Fault::Repeat(10, 1), false},
    {"ConnectLateUnderTimeout", Phase::Connect, sim::Fault::Late(6, 300ms), false},
    {"ConnectUnaskedBytes", Phase::Connect, sim::Fault::Unasked(6, {0xFA, 0xF1, 0xFE}), false},
    {"ConnectOutputByteRejected", Phase::Connect, sim::Fault::At(Kind::Reject, kGreetingWire + 1), false},
    {"ApplyRejectedMidText", Phase::Apply, sim::Fault::At(Kind::Reject, 12), true},
    {"ApplyGarbageToSecondLineAddress", Phase::Apply, sim::Fault::Garbage(3 + 2 * 10 + 1, 0x41), true},
    {"ApplyRepeatTwice", Phase::Apply, sim::Fault::Repeat(0, 2), true},
    {"ApplyLatePastTimeout", Phase::Apply, sim::Fault::Late(7, 2300ms), true},
    {"ApplySilenceMidUpdate", Phase::Apply, sim::Fault::At(Kind::Silence, 25), true},
    {"ApplyRepeatOnce", Phase::Apply, sim::Fault::Repeat(5, 1), false},
    {"ApplyUnaskedBytes", Phase::Apply, sim::Fault::Unasked(2, {0xFA}), false},
    {"TickShortAdc", Phase::Tick, sim::Fault::At(Kind::ShortAdc, 1), false},
    {"TickGarbage", Phase::Tick, sim::Fault::Garbage(0, 0x55), false},
    {"TickSilence", Phase::Tick, sim::Fault::At(Kind::Silence, 0), false},
    {"OutputRejected", Phase::Output, sim::Fault::At(Kind::Reject, 1), false},
    {"OutputSilence", Phase::Output, sim::Fault::At(Kind::Silence, 0), false},
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class DialogFault : public testing::TestWithParam<FaultCase> {};

// Waits until a reply held back past the time-out has gone out, so the
// check of the next exchange sees a quiet line.
void LetLateReplyPass(const sim::Fault& fault) {
    if (fault.kind == Kind::LateReply && fault.delay > 2s) PumpFor(fault.delay - 2s + 200ms);
}

TEST_P(DialogFault, TellsTheUserOnlyWhatTheProgramSaysAndClosesThePortOnce) {
    const FaultCase& c = GetParam();
    DialogCatcher catcher;
    AppRig rig;
    sim::Fault fault = c.fault;
    int finalFd = -1;
    RunModal(*rig.dialog, [&] {
        ResetCloseCounts();
        if (c.phase == Phase::Connect) {
            rig.board->AddFault(fault);
            int fdDuringBox = -1;
            bool disconnectedDuringBox = false;
            catcher.onMessage = [&] {
                fdDuringBox = rig.dialog->m_hPort.fd;
                disconnectedDuringBox = rig.Disconnected();
            };
            Click(rig.Get<wxButton>(IDC_CONNECT));
            if (c.message) {
                ASSERT_EQ(catcher.messages.size(), 1u);
                EXPECT_EQ(catcher.messages[0].text, kCommError);
                EXPECT_TRUE(rig.Disconnected());
                if (fault.kind == Kind::HangUp) {
                    // A gone line is closed before the box: ticks during it
                    // have nothing left to poll.
                    EXPECT_TRUE(disconnectedDuringBox);
                    return;
                }
                // Other failures keep the port open while the box is up.
                EXPECT_FALSE(disconnectedDuringBox);
                EXPECT_EQ(CloseCount(fdDuringBox), 1);
                // The next Connect starts afresh on a healed board.
                LetLateReplyPass(fault);
                rig.board->ClearFaults();
                rig.board->ClearTrace();
                ResetCloseCounts();
                Click(rig.Get<wxButton>(IDC_CONNECT));
                EXPECT_EQ(testsupport::ReceivedBytes(*rig.board), [] {
                    Bytes wire = LcdWire(kGreeting1, kGreeting2);
                    wire.insert(wire.end(), {0xDD, 0xF0});
                    return wire;
                }());
            }
            ASSERT_TRUE(rig.Connected());
            EXPECT_EQ(catcher.messages.size(), c.message ? 1u : 0u);
            ExpectLcdShows(rig.board->State(), kGreeting1, kGreeting2);
            finalFd = rig.dialog->m_hPort.fd;
            return;
        }

        Click(rig.Get<wxButton>(IDC_CONNECT));
        ASSERT_TRUE(rig.Connected());
        finalFd = rig.dialog->m_hPort.fd;
        ASSERT_TRUE(PumpUntil([&] { return !rig.Temperature().empty(); }, 3s));
        const wxString temperature = rig.Temperature();
        fault.atByte += rig.board->ReceivedCount();

        switch (c.phase) {
            case Phase::Apply:
                rig.SetLcdText(kApplyText);
                rig.board->AddFault(fault);
                Click(rig.Get<wxButton>(IDC_APPLY));
                ASSERT_EQ(catcher.messages.size(), c.message ? 1u : 0u);
                if (c.message) {
                    EXPECT_EQ(catcher.messages[0].text, kCommError);
                }
                EXPECT_TRUE(rig.Connected());
                if (!c.message) ExpectLcdShows(rig.board->State(), "Apply text", "second line");
                // The port stays open and the next Apply goes through.
                LetLateReplyPass(fault);
                rig.board->ClearFaults();
                rig.board->ClearTrace();
                Click(rig.Get<wxButton>(IDC_APPLY));
                EXPECT_EQ(testsupport::ReceivedBytes(*rig.board), LcdWire("Apply text", "second line"));
                ExpectLcdShows(rig.board->State(), "Apply text", "second line");
                break;
            case Phase::Tick:
                rig.board->AddFault(fault);
                EXPECT_TRUE(PumpUntil([&] { return rig.Temperature().empty(); }, 5s));
                rig.board->ClearFaults();
                EXPECT_TRUE(PumpUntil([&] { return rig.Temperature() == temperature; }, 5s));
                break;
            case Phase::Output:
                rig.board->AddFault(fault);
                Click(rig.Get<wxCheckBox>(IDC_PO6));
                EXPECT_EQ(rig.board->State().outputs, 0xF0);
                rig.board->ClearFaults();
                Click(rig.Get<wxCheckBox>(IDC_PO4));
                EXPECT_EQ(rig.board->State().outputs, 0xA0);
                break;
            case Phase::Connect: break;
        }
        EXPECT_TRUE(rig.Connected());
        EXPECT_EQ(catcher.messages.size(), c.message ? 1u : 0u);
        EXPECT_EQ(CloseCount(finalFd), 0);
    });
    delete rig.dialog;
    rig.dialog = nullptr;
    if (finalFd >= 0) {
        EXPECT_EQ(CloseCount(finalFd), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Dialog, DialogFault, testing::ValuesIn(kFaultCases),
                         [](const testing::TestParamInfo<FaultCase>& caseInfo) { return caseInfo.param.name; });

}  // namespace
