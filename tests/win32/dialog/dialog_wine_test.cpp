// The real main dialog under Wine, in its own modal loop, against the virtual
// board behind COM1: Connect, Apply, the check boxes, the ticks, a silent
// board, a line that goes and comes back, and the causes of a failed open.
// The warnings are the system's message box (NativeBoxCatcher).
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>

#include "board/exchange_failure.h"
#include "board/port_diagnosis.h"
#include "res/resource_ids.h"
#include "res/string_table.h"
#include "tests/support/gui_test_support.h"
#include "tests/support/lcd_wire.h"
#include "tests/win32/board_peer.h"
#include "tests/win32/dialog/native_box_catcher.h"
#include "tests/win32/dialog/wine_dialog_rig.h"

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using board_peer::Ask;

namespace {

const std::string kCommError = "通信エラーが発生しました。";
const std::string kOpenFailed(res::kOpenFailedText);

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Greeting() { return LcdWire(res::kGreetingLine1, res::kGreetingLine2); }

void ExpectWarning(const NativeBox& box, const std::string& text) {
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, ExpectedCaption().utf8_string());
}

}  // namespace

TEST(WineDialog, ConnectWritesTheGreetingThenTheOutputByte) {
    NativeBoxCatcher catcher;
    WineDialogRig rig;
    RunModal(*rig.dialog, [&] {
        Click(rig.Get<wxButton>(IDC_CONNECT));
        EXPECT_TRUE(rig.Connected());
        EXPECT_EQ(wine_board::Received(), Concat(Greeting(), {0xDD, 0xF0}));
        EXPECT_EQ(wine_board::LcdLine(0), res::kGreetingLine1);
        EXPECT_EQ(wine_board::LcdLine(1), res::kGreetingLine2);
        EXPECT_EQ(wine_board::Baud(), 38400u);
    });
    EXPECT_TRUE(catcher.boxes.empty());
}

// 14400 is left out: Wine refuses it on a pty (error 87).
TEST(WineDialog, SpeedListIndexGivesTheBitRate) {
    const std::pair<int, std::uint32_t> cases[] = {{5, 57600}, {0, 4800}, {wxNOT_FOUND, 38400}};
    for (const auto& [index, baud] : cases) {
        SCOPED_TRACE(index);
        NativeBoxCatcher catcher;
        WineDialogRig rig;
        RunModal(*rig.dialog, [&] {
            rig.Get<wxChoice>(IDC_SPEED)->SetSelection(index);
            Click(rig.Get<wxButton>(IDC_CONNECT));
            EXPECT_TRUE(rig.Connected());
            EXPECT_EQ(wine_board::Baud(), baud);
        });
        EXPECT_TRUE(catcher.boxes.empty());
    }
}

TEST(WineDialog, CheckBoxesSendOnlyWhileConnectedAndConnectSendsAllFour) {
    NativeBoxCatcher catcher;
    WineDialogRig rig;
    RunModal(*rig.dialog, [&] {
        Click(rig.Get<wxCheckBox>(IDC_PO5));
        PumpFor(200ms);
        EXPECT_TRUE(wine_board::Received().empty());
        EXPECT_TRUE(rig.Get<wxCheckBox>(IDC_PO5)->IsChecked());

        Click(rig.Get<wxButton>(IDC_CONNECT));
        const Bytes received = wine_board::Received();
        ASSERT_GE(received.size(), 2u);
        EXPECT_EQ(Bytes(received.end() - 2, received.end()), (Bytes{0xDD, 0xD0}));

        Ask("clear");
        Click(rig.Get<wxCheckBox>(IDC_PO5));
        Click(rig.Get<wxCheckBox>(IDC_PO7));
        EXPECT_EQ(wine_board::Received(), (Bytes{0xDD, 0xF0, 0xDD, 0x70}));
        EXPECT_EQ(wine_board::Outputs(), 0x70);
    });
    EXPECT_TRUE(catcher.boxes.empty());
}

TEST(WineDialog, ApplySendsTheCurrentTextAndARefusalKeepsThePortOpen) {
    NativeBoxCatcher catcher;
    WineDialogRig rig;
    RunModal(*rig.dialog, [&] {
        Click(rig.Get<wxButton>(IDC_APPLY));  // nothing without a port
        EXPECT_TRUE(wine_board::Received().empty());

        Click(rig.Get<wxButton>(IDC_CONNECT));
        ASSERT_TRUE(rig.Connected());
        Ask("fault reject@" + std::to_string(wine_board::Received().size()));
        Click(rig.Get<wxButton>(IDC_APPLY));
        ASSERT_EQ(catcher.boxes.size(), 1u);
        ExpectWarning(catcher.boxes[0], kCommError);
        EXPECT_FALSE(catcher.boxes[0].secondary.empty());
        EXPECT_TRUE(rig.Connected());

        Ask("clear");
        rig.SetLcdText(wxString::FromUTF8("ok\nｱｲｳ"));
        Click(rig.Get<wxButton>(IDC_APPLY));
        EXPECT_EQ(wine_board::Received(), LcdWire("ok", "\xB1\xB2\xB3"));
        EXPECT_EQ(wine_board::LcdLine(1).substr(0, 3), "\xB1\xB2\xB3");
    });
    EXPECT_EQ(catcher.boxes.size(), 1u);
}

TEST(WineDialog, TicksFillTheTemperatureWhileConnectedAndClearItAfterAFailedRead) {
    NativeBoxCatcher catcher;
    WineDialogRig rig;
    Ask("temperature 30");
    RunModal(*rig.dialog, [&] {
        PumpFor(1500ms);
        EXPECT_EQ(rig.Temperature(), "");
        EXPECT_TRUE(wine_board::Received().empty());

        Click(rig.Get<wxButton>(IDC_CONNECT));
        EXPECT_EQ(rig.Temperature(), "");
        Ask("clear");
        ASSERT_TRUE(PumpUntil([&] { return !rig.Temperature().empty(); }, 3s));
        EXPECT_NEAR(std::stod(rig.Temperature().utf8_string()), 30.0, 0.5) << rig.Temperature();
        EXPECT_EQ(wine_board::Received(), (Bytes{0xD3, 0x00}));

        Ask("mode silent");
        EXPECT_TRUE(PumpUntil([&] { return rig.Temperature().empty(); }, 6s));
        EXPECT_TRUE(rig.Connected());  // silence is no gone line
    });
    EXPECT_TRUE(catcher.boxes.empty());
}

TEST(WineDialog, SilentBoardAtConnectGivesTheCommErrorAndClosesThePortAfterTheBox) {
    NativeBoxCatcher catcher;
    WineDialogRig rig;
    Ask("mode silent");
    bool openDuringBox = false;
    catcher.onBox = [&] { openDuringBox = rig.dialog->m_hPort != INVALID_HANDLE_VALUE; };
    RunModal(*rig.dialog, [&] {
        const auto start = std::chrono::steady_clock::now();
        Click(rig.Get<wxButton>(IDC_CONNECT));
        EXPECT_GE(std::chrono::steady_clock::now() - start, 1900ms);
        ASSERT_EQ(catcher.boxes.size(), 1u);
        ExpectWarning(catcher.boxes[0], kCommError);
        EXPECT_FALSE(catcher.boxes[0].secondary.empty());
        EXPECT_TRUE(openDuringBox);
        EXPECT_TRUE(rig.Disconnected());
        EXPECT_EQ(wine_board::Received(), Bytes{0xD5});

        // A fresh board: Wine refuses the line settings (error 87) on a pty
        // that one of its opens configured before, until the pty's far end
        // reopens it.
        Ask("board");
        Click(rig.Get<wxButton>(IDC_CONNECT));
        EXPECT_TRUE(rig.Connected());
        EXPECT_EQ(wine_board::Received(), Concat(Greeting(), {0xDD, 0xF0}));
    });
    EXPECT_EQ(catcher.boxes.size(), 1u);
}

// The board's line goes while connected, and comes back: the dialog is
// disconnected again by itself (Connect enabled, Apply disabled, the
// temperature empty, no box), and Connect works on the line that came back.
// For COM1 the cable is pulled and plugged in again; for a network port its
// server goes away and starts again on the same address.
struct GoneLine {
    const char* name;
    const char* serve;    // the peer's request that gives the port's name; "" for COM1
    const char* unplug;   // the line goes
    std::string (*plugIn)(const std::string& port);  // it comes back; the port's name then
    DWORD cause;          // what Wine fails the next exchange with
};

void PrintTo(const GoneLine& c, std::ostream* os) { *os << c.name; }

std::string PortNumber(const std::string& url) { return url.substr(url.rfind(':') + 1); }

class WineDialogGoneLine : public testing::TestWithParam<GoneLine> {};

TEST_P(WineDialogGoneLine, ClosesThePortAndConnectWorksAfterPlugIn) {
    const GoneLine& c = GetParam();
    NativeBoxCatcher catcher;
    WineDialogRig rig;
    Ask("temperature 25");
    const std::string port = *c.serve ? Ask(c.serve) : std::string("COM1");
    ASSERT_FALSE(port.empty());
    if (*c.serve) rig.OfferPort(port);
    RunModal(*rig.dialog, [&] {
        Click(rig.Get<wxButton>(IDC_CONNECT));
        ASSERT_TRUE(rig.Connected());
        ASSERT_TRUE(PumpUntil([&] { return !rig.Temperature().empty(); }, 3s));

        bool closed = false;
        const std::string lines = DiagnosticLinesOf([&] {
            Ask(c.unplug);
            closed = PumpUntil([&] { return rig.Disconnected(); }, 8s);
        });
        ASSERT_TRUE(closed) << "the gone line left the dialog connected: Connect "
                            << (rig.Get<wxButton>(IDC_CONNECT)->IsEnabled() ? "enabled" : "disabled") << ", Apply "
                            << (rig.Get<wxButton>(IDC_APPLY)->IsEnabled() ? "enabled" : "disabled");
        // One line, with the failed call's own cause.
        EXPECT_EQ(lines, ExchangeFailureLine(port, BOARD_IO_ERROR, 38400,
                                             SystemErrorReason(static_cast<int>(c.cause))) +
                             "\r\n");
        EXPECT_EQ(rig.Temperature(), "");
        PumpFor(1500ms);  // ticks while disconnected read nothing
        EXPECT_EQ(rig.Temperature(), "");
        EXPECT_TRUE(catcher.boxes.empty());

        const std::string again = c.plugIn(port);
        ASSERT_FALSE(again.empty());
        if (*c.serve) rig.OfferPort(again);
        Ask("clear");
        Click(rig.Get<wxButton>(IDC_CONNECT));
        EXPECT_TRUE(rig.Connected());
        const Bytes received = wine_board::Received();
        EXPECT_EQ(Bytes(received.begin(), received.begin() + std::min(received.size(), Greeting().size())),
                  Greeting());
        EXPECT_TRUE(PumpUntil([&] { return !rig.Temperature().empty(); }, 3s));
    });
    EXPECT_TRUE(catcher.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, WineDialogGoneLine,
    testing::Values(GoneLine{"cable", "", "pull",
                             [](const std::string& port) { return Ask("plugin").empty() ? std::string() : port; },
                             ERROR_NOT_READY},
                    GoneLine{"server", "listen", "unserve",
                             [](const std::string& port) { return Ask("listen " + PortNumber(port)); },
                             WSAECONNRESET}),
    [](const testing::TestParamInfo<GoneLine>& param) { return std::string(param.param.name); });

// A port that does not open: the designed text, and below it the cause.
// The words are the catalogue's (they follow the user's language), so only
// that there is one is looked at here.
TEST(WineDialog, OpenFailureSaysItsCauseBelowTheDesignedText) {
    struct Case {
        const char* name;
        const char* port;
    };
    const Case cases[] = {
        {"no serial device (COM8 is /dev/null)", "COM8"},
        {"device gone (COM9 leads nowhere)", "COM9"},
        {"no such port", "COM7"},
    };
    if (!SystemMessagesReachTheBox()) GTEST_SKIP() << kSystemMessagesLost;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeBoxCatcher catcher;
        WineDialogRig rig;
        rig.dialog->m_strPort = c.port;
        rig.dialog->TransferDataToWindow();
        RunModal(*rig.dialog, [&] {
            Click(rig.Get<wxButton>(IDC_CONNECT));
            EXPECT_TRUE(rig.Disconnected());
        });
        ASSERT_EQ(catcher.boxes.size(), 1u);
        ExpectWarning(catcher.boxes[0], kOpenFailed);
        EXPECT_FALSE(catcher.boxes[0].secondary.empty());
    }
}

TEST(WineDialog, PortHeldElsewhereGivesOpenFailure) {
    GTEST_SKIP() << "Wine gives no exclusive access to COM ports: a second open of COM1 succeeds";
}
