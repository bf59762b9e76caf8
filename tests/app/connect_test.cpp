// Connect, Apply and the check boxes against the virtual board.
#include <gtest/gtest.h>

#include <chrono>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>

#include "board/board_port.h"
#include "res/resource_ids.h"
#include "tests/app/app_rig.h"
#include "tests/support/gui_test_support.h"
#include "res/string_table.h"
#include "tests/support/board_bytes.h"

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

namespace {

const wxString kCommError = wxString::FromUTF8("通信エラーが発生しました。");
const wxString kOpenFailed = wxString::FromUTF8("シリアルポートのオープンに失敗しました。");

// The first argument is taken by value, so the caller's bytes stay as they are and the copy can be
// extended.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void ExpectWarning(const ShownMessage& message, const wxString& text) {
    EXPECT_EQ(message.text, text);
    EXPECT_EQ(message.caption, ExpectedCaption());
    // The flags are tested one at a time, so further bits in the style do not matter.
    EXPECT_TRUE(message.style & wxICON_WARNING);
    EXPECT_TRUE(message.style & wxOK);
    EXPECT_FALSE(message.style & wxCANCEL);
}

}  // namespace

TEST(Connect, WritesTheGreetingThenTheOutputByte) {
    DialogCatcher catcher;
    AppRig rig;
    RunModal(*rig.dialog, [&] {
        Click(rig.Get<wxButton>(IDC_CONNECT));
        EXPECT_TRUE(rig.Connected());
        // 0xDD precedes the output byte. A ticked box clears its bit, so 0xF0 is all four boxes
        // unticked.
        EXPECT_EQ(testsupport::ReceivedBytes(*rig.board), Concat(LcdWire(res::kGreetingLine1, res::kGreetingLine2), {0xDD, 0xF0}));
        EXPECT_EQ(rig.board->State().line1, res::kGreetingLine1);
        EXPECT_EQ(rig.board->State().line2, res::kGreetingLine2);
        EXPECT_EQ(rig.board->Settings().baud, 38400u);
    });
    EXPECT_TRUE(catcher.messages.empty());
}

// Each case gets a fresh board and dialog, so the received bytes are those of one Connect. The
// first two lines of the text are sent, cut at 40 bytes after conversion. Thus 39 letters and one
// double-byte character make 41 bytes, and just the lead byte 0x82 of that character is sent.
TEST(Connect, SendsTheBoxTextAsCodePage932Lines) {
    struct Case {
        const char* name;
        const char* text;  // UTF-8, "\n" between lines
        std::string line1, line2;
    };
    const std::string forty(40, 'x');
    const Case cases[] = {
        {"typed text", "Hello\nWorld", "Hello", "World"},
        {"half-width katakana", "ｱｲｳ\nｴｵ", "\xB1\xB2\xB3", "\xB4\xB5"},
        {"line over 40 bytes", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxyyyyy\nok", forty, "ok"},
        {"one line", "one line", "one line", ""},
        {"empty box", "", "", ""},
        {"empty first line", "\nsecond", "", "second"},
        {"third line never sent", "a\nb\nc", "a", "b"},
        {"best fit, and one ? for an emoji",
         "a\xC3\xA9\xF0\x9F\x98\x80"
         "b",
         "ae?b", ""},
        {"yen sign",
         "\xC2\xA5"
         "5",
         "\\5", ""},
        {"lone CR stays in its line", "ab\rcd\nef", "ab\rcd", "ef"},
        {"double-byte character cut at byte 40", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\xE3\x81\x82",
         std::string(39, 'a') + "\x82", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogCatcher catcher;
        AppRig rig;
        RunModal(*rig.dialog, [&] {
            rig.SetLcdText(wxString::FromUTF8(c.text));
            Click(rig.Get<wxButton>(IDC_CONNECT));
            EXPECT_TRUE(rig.Connected());
            EXPECT_EQ(testsupport::ReceivedBytes(*rig.board), Concat(LcdWire(c.line1, c.line2), {0xDD, 0xF0}));
        });
        EXPECT_TRUE(catcher.messages.empty());
    }
}

TEST(Connect, SilentBoardGivesCommunicationErrorAndClosesThePortAfterTheBox) {
    DialogCatcher catcher;
    AppRig rig;
    rig.board->SetMode(sim::Mode::Silent);
    bool openDuringBox = false;
    // Runs while the box is up, so it records whether the port is closed before or after the user
    // answers.
    catcher.onMessage = [&] { openDuringBox = rig.dialog->m_hPort != INVALID_HANDLE_VALUE; };
    RunModal(*rig.dialog, [&] {
        const auto start = std::chrono::steady_clock::now();
        Click(rig.Get<wxButton>(IDC_CONNECT));
        // The wait for a reply is about 2 seconds; the bound sits a little lower so small timing
        // differences do not fail the test.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 1900ms);
        ASSERT_EQ(catcher.messages.size(), 1u);
        ExpectWarning(catcher.messages[0], kCommError);
        EXPECT_TRUE(openDuringBox);
        EXPECT_TRUE(rig.Disconnected());
        // The greeting stops at its first unanswered byte.
        EXPECT_EQ(testsupport::ReceivedBytes(*rig.board), Bytes{0xD5});

        // The port is free again, and the next Connect starts afresh.
        EXPECT_TRUE(BoardPort(rig.board->SlavePath(), 38400).IsOpen());
        // The BoardPort above is a temporary that ends with its statement, so it no longer holds
        // the port when Connect is clicked again.
        rig.board->SetMode(sim::Mode::Normal);
        // Drops the 0xD5 of the failed attempt, so the comparison covers the second Connect alone.
        rig.board->ClearTrace();
        Click(rig.Get<wxButton>(IDC_CONNECT));
        EXPECT_TRUE(rig.Connected());
        EXPECT_EQ(testsupport::ReceivedBytes(*rig.board), Concat(LcdWire(res::kGreetingLine1, res::kGreetingLine2), {0xDD, 0xF0}));
    });
    EXPECT_EQ(catcher.messages.size(), 1u);
}

TEST(Connect, PortHeldElsewhereGivesOpenFailure) {
    DialogCatcher catcher;
    AppRig rig;
    // Lives until the end of the test, so the port is taken throughout the dialog's run.
    const BoardPort held(rig.board->SlavePath(), 38400);
    ASSERT_TRUE(held.IsOpen());
    RunModal(*rig.dialog, [&] {
        Click(rig.Get<wxButton>(IDC_CONNECT));
        ASSERT_EQ(catcher.messages.size(), 1u);
        ExpectWarning(catcher.messages[0], kOpenFailed);
        EXPECT_TRUE(rig.Disconnected());
    });
    EXPECT_EQ(rig.board->ReceivedCount(), 0u);
}

TEST(Connect, SpeedListIndexGivesTheBitRate) {
    // The last entry clears the selection, and Connect then uses 38400.
    const std::pair<int, std::uint32_t> cases[] = {{5, 57600}, {0, 4800}, {3, 19200}, {wxNOT_FOUND, 38400}};
    for (const auto& [index, baud] : cases) {
        SCOPED_TRACE(index);
        DialogCatcher catcher;
        AppRig rig;
        RunModal(*rig.dialog, [&] {
            rig.Get<wxChoice>(IDC_SPEED)->SetSelection(index);
            Click(rig.Get<wxButton>(IDC_CONNECT));
            EXPECT_TRUE(rig.Connected());
            EXPECT_EQ(rig.board->Settings().baud, baud);
        });
    }
}

TEST(CheckBoxes, SendOnlyWhileConnectedAndConnectSendsAllFour) {
    DialogCatcher catcher;
    AppRig rig;
    RunModal(*rig.dialog, [&] {
        Click(rig.Get<wxCheckBox>(IDC_PO5));
        // Gives a byte sent by mistake time to arrive before the count is checked.
        PumpFor(200ms);
        EXPECT_EQ(rig.board->ReceivedCount(), 0u);
        EXPECT_TRUE(rig.Get<wxCheckBox>(IDC_PO5)->IsChecked());

        Click(rig.Get<wxButton>(IDC_CONNECT));
        Bytes received = testsupport::ReceivedBytes(*rig.board);
        // Guards the iterator arithmetic below, which needs at least two bytes.
        ASSERT_GE(received.size(), 2u);
        // PO5 was ticked before the port opened: 0xF0 without bit 0x20 is 0xD0.
        EXPECT_EQ(Bytes(received.end() - 2, received.end()), (Bytes{0xDD, 0xD0}));

        rig.board->ClearTrace();
        Click(rig.Get<wxCheckBox>(IDC_PO4));
        // PO4 clears 0x10 as well: 0xD0 becomes 0xC0.
        EXPECT_EQ(testsupport::ReceivedBytes(*rig.board), (Bytes{0xDD, 0xC0}));
        rig.board->ClearTrace();
        Click(rig.Get<wxCheckBox>(IDC_PO5));
        Click(rig.Get<wxCheckBox>(IDC_PO7));
        // Unticking PO5 sets 0x20 again, 0xC0 to 0xE0; ticking PO7 clears 0x80, 0xE0 to 0x60. Each
        // click sends its own pair.
        EXPECT_EQ(testsupport::ReceivedBytes(*rig.board), (Bytes{0xDD, 0xE0, 0xDD, 0x60}));
        EXPECT_EQ(rig.board->State().outputs, 0x60);
    });
    EXPECT_TRUE(catcher.messages.empty());
}

TEST(Apply, SendsTheCurrentTextAndAFailureKeepsThePortOpen) {
    DialogCatcher catcher;
    AppRig rig;
    RunModal(*rig.dialog, [&] {
        // Without a port Apply does nothing.
        Click(rig.Get<wxButton>(IDC_APPLY));
        EXPECT_EQ(rig.board->ReceivedCount(), 0u);

        Click(rig.Get<wxButton>(IDC_CONNECT));
        ASSERT_TRUE(rig.Connected());
        // The count so far is the zero-based position of the next byte, so the first byte Apply
        // sends is rejected.
        rig.board->AddFault(sim::Fault::At(sim::Fault::Kind::Reject, rig.board->ReceivedCount()));
        Click(rig.Get<wxButton>(IDC_APPLY));
        ASSERT_EQ(catcher.messages.size(), 1u);
        ExpectWarning(catcher.messages[0], kCommError);
        // Unlike a failed Connect, a failed Apply leaves the port open, so the same connection
        // serves the next Apply.
        EXPECT_TRUE(rig.Connected());

        rig.board->ClearFaults();
        rig.board->ClearTrace();
        rig.SetLcdText("ok\nnew");
        Click(rig.Get<wxButton>(IDC_APPLY));
        // Apply sends the two lines without the output byte that follows them on Connect.
        EXPECT_EQ(testsupport::ReceivedBytes(*rig.board), LcdWire("ok", "new"));
        EXPECT_EQ(rig.board->State().line2.substr(0, 3), "new");
    });
    // Still one box: the second Apply succeeded silently.
    EXPECT_EQ(catcher.messages.size(), 1u);
}
