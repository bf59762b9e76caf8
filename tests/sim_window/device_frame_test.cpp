// The board window in-process, driven by the program's real board link
// over the virtual board's pty.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/radiobox.h>
#include <wx/slider.h>

#include "board/board_link.h"
#include "board/board_port.h"
#include "board/port_diagnosis.h"
#include "res/string_table.h"
#include "sim/device_model.h"
#include "sim/virtual_board.h"
#include "sim/window/device_frame.h"
#include "sim/window/lcd_panel.h"
#include "sim/window/led_panel.h"
#include "sim/window/wire_log_view.h"
#include "app/font_face.h"
#include "tests/support/temp_runtime_dir.h"
#include "tests/support/wx_pump.h"

namespace {

using std::chrono::milliseconds;

using ::PumpUntil;
bool PumpUntil(const std::function<bool()>& done) { return ::PumpUntil(done, milliseconds(3000)); }

// The window on a board registered as COM7, before the program connects.
class DeviceWindowTest : public testing::Test {
protected:
    void SetUp() override {
        board_ = sim::VirtualBoard::Create();
        ASSERT_TRUE(board_);
        std::string error;
        ASSERT_EQ(board_->Register(7, &error), "COM7") << error;
        frame_ = new sim::DeviceFrame(*board_, "COM7", std::chrono::steady_clock::now());
        frame_->Show();
    }
    // What the program's Connect does: open COMn by name.
    void Connect(std::uint32_t baud = 38400) {
        ASSERT_TRUE(port_.Open("COM7", baud)) << "errno " << port_.Error();
    }
    void Disconnect() { port_.Close(); }
    void Click(wxButton& button) {
        wxCommandEvent click(wxEVT_BUTTON, button.GetId());
        click.SetEventObject(&button);
        button.ProcessWindowEvent(click);
    }
    bool LogHas(const std::string& meaning) const {
        for (const auto& row : frame_->Log().Rows())
            if (row.meaning == meaning) return true;
        return false;
    }
    void TearDown() override {
        // The port and the frame go before the board they use.
        port_.Close();
        frame_->Destroy();
        EXPECT_TRUE(PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }));
        board_.reset();
    }

    // Simulates a user's change of a control: value first, then its event.
    void MoveSlider(int position) {
        frame_->TemperatureSlider().SetValue(position);
        wxCommandEvent event(wxEVT_SLIDER, frame_->TemperatureSlider().GetId());
        event.SetInt(position);
        event.SetEventObject(&frame_->TemperatureSlider());
        frame_->TemperatureSlider().ProcessWindowEvent(event);
    }
    void SelectFault(int index) {
        wxRadioBox& box = frame_->FaultSwitch();
        box.SetSelection(index);
        wxCommandEvent event(wxEVT_RADIOBOX, box.GetId());
        event.SetInt(index);
        event.SetEventObject(&box);
        box.ProcessWindowEvent(event);
    }

    testsupport::TempRuntimeDir runtime_;
    std::unique_ptr<sim::VirtualBoard> board_;
    sim::DeviceFrame* frame_ = nullptr;
    BoardPort port_;
};

// The same, with the program connected.
class DeviceFrameTest : public DeviceWindowTest {
protected:
    void SetUp() override {
        DeviceWindowTest::SetUp();
        if (!HasFatalFailure()) Connect();
    }
};

TEST_F(DeviceFrameTest, TitleCarriesThePortName) {
    EXPECT_EQ(frame_->GetTitle().utf8_string(), "Pelidrome virtual board — COM7");
}

// The program's greeting; its string views end in the literals' NULs.
const char* const kGreeting1 = res::kGreetingLine1.data();
const char* const kGreeting2 = res::kGreetingLine2.data();

struct LcdCase {
    const char* name;
    const char* line1;
    const char* line2;
    const char* row0;  // UTF-8, as the module shows it
    const char* row1;
    int cursorRow, cursorColumn;  // -1: not in view
};

void PrintTo(const LcdCase& c, std::ostream* os) { *os << c.name; }

class LcdCases : public DeviceFrameTest, public testing::WithParamInterface<LcdCase> {};

TEST_P(LcdCases, CellsShowWhatTheProgramWrote) {
    const LcdCase& c = GetParam();
    // Until the program's first update the firmware leaves the display off.
    EXPECT_EQ(frame_->Lcd().Cells().Row(0), "");
    ASSERT_TRUE(UpdateLcd(port_.Handle(), c.line1, c.line2));
    ASSERT_TRUE(PumpUntil([&] { return frame_->Lcd().Cells().Row(1) == c.row1; }))
        << "row 1 [" << frame_->Lcd().Cells().Row(1) << "]";
    const sim::LcdCells& cells = frame_->Lcd().Cells();
    EXPECT_EQ(cells.Row(0), c.row0);
    if (c.cursorRow < 0) {
        EXPECT_FALSE(cells.cursor.has_value());
    } else {
        ASSERT_TRUE(cells.cursor.has_value());
        EXPECT_EQ(cells.cursor->row, c.cursorRow);
        EXPECT_EQ(cells.cursor->column, c.cursorColumn);
    }
    EXPECT_FALSE(cells.blink.has_value());
}

INSTANTIATE_TEST_SUITE_P(DeviceFrame, LcdCases,
                         testing::Values(
                             // Both lines full: the address counter is past the visible 16 columns.
                             LcdCase{"Greeting", kGreeting1, kGreeting2, kGreeting1, kGreeting2, -1, -1},
                             // The board's own character set, and the cursor after a short line.
                             LcdCase{"CharacterSet", "\x5C\xB1\xDD\x7E\x7F\xE4",
                                     "25.0\xDF"
                                     "C",
                                     "¥ｱﾝ→←μ          ", "25.0°C          ", 1, 6},
                             // Text past column 16 stays in display RAM, out of view.
                             LcdCase{"LongLine", "0123456789ABCDEFGHIJ", "", "0123456789ABCDEF", "                ", 1,
                                     0}),
                         [](const testing::TestParamInfo<LcdCase>& caseInfo) { return caseInfo.param.name; });

// A paced full update at 4800 bit/s puts 330 bytes on the wire in about
// 0.75 s: the window follows from the board's state at its own bounded rate,
// not once per byte, and still ends on the last state.
TEST_F(DeviceWindowTest, RedrawsAtABoundedRateDuringAPacedUpdate) {
    Connect(4800);
    board_->SetPacing(true);
    static long paints = 0;  // the handler stays bound until the frame goes, after this body
    frame_->Lcd().Bind(wxEVT_PAINT, [](wxPaintEvent& event) {
        ++paints;
        event.Skip();
    });
    ASSERT_TRUE(PumpUntil([&] { return frame_->Lcd().IsShownOnScreen(); }));
    PumpFor(milliseconds(200));  // the first paints are over
    const long pollsBefore = frame_->PollCount();
    paints = 0;

    const std::string line1(40, 'x'), line2(40, 'y');
    std::atomic<bool> done{false};
    BOOL ok = 0;
    const auto start = std::chrono::steady_clock::now();
    std::thread program([&] {
        ok = UpdateLcd(port_.Handle(), line1, line2);
        done = true;
    });
    PumpUntil([&] { return done.load(); }, milliseconds(10000));
    program.join();
    const auto took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(PumpUntil([&] { return frame_->Lcd().Cells().Row(1) == std::string(16, 'y'); }));

    const long polls = frame_->PollCount() - pollsBefore;
    const long bound = 2 + took.count() / sim::DeviceFrame::kRedrawMs + took.count() / sim::DeviceFrame::kPollMs;
    EXPECT_GE(took, milliseconds(600)) << "not paced";
    EXPECT_LE(polls, bound) << "in " << took.count() << " ms";
    EXPECT_LE(paints, bound) << "in " << took.count() << " ms";
    EXPECT_GE(paints, 3) << "the update did not show while it ran";
    std::printf("[ redraws  ] %ld polls, %ld LCD paints in %lld ms (bound %ld)\n", polls, paints,
                static_cast<long long>(took.count()), bound);
}

TEST_F(DeviceFrameTest, DisplayOffBlanksThePanel) {
    ASSERT_TRUE(UpdateLcd(port_.Handle(), "Hello", "World"));
    ASSERT_TRUE(PumpUntil([&] { return frame_->Lcd().Cells().Row(0).rfind("Hello", 0) == 0; }));
    ASSERT_EQ(LcdWriteInstruction(port_.Handle(), 0x08), BOARD_OK);  // display off, RAM kept
    ASSERT_TRUE(PumpUntil([&] { return frame_->Lcd().Cells().Row(0).empty(); }));
    EXPECT_FALSE(frame_->Lcd().Cells().cursor.has_value());
}

TEST_F(DeviceFrameTest, OutputByteLightsTheLedsOfItsZeroBits) {
    struct {
        std::uint8_t byte;
        bool lit[4];  // PO4..PO7
    } cases[] = {
        {0x50, {false, true, false, true}},
        {0x00, {true, true, true, true}},
        {0xE0, {true, false, false, false}},
        {0xF0, {false, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "output byte 0x" << std::hex << int(c.byte));
        ASSERT_EQ(WritePort(port_.Handle(), c.byte), BOARD_OK);
        ASSERT_TRUE(PumpUntil([&] { return board_->State().outputs == c.byte; }));
        frame_->PollBoard();
        for (int pin = 4; pin <= 7; ++pin) EXPECT_EQ(frame_->Leds().IsLit(pin), c.lit[pin - 4]) << "PO" << pin;
    }
}

TEST_F(DeviceFrameTest, SliderSetsTheNextSample) {
    for (int position : {-300, -123, 0, 800}) {
        SCOPED_TRACE(testing::Message() << "slider at " << position);
        MoveSlider(position);
        std::uint32_t sample = 0;
        ASSERT_EQ(ReadAdc(port_.Handle(), 0, sample), BOARD_OK);
        EXPECT_EQ(sample, sim::SampleForTemperature(position / 10.0));
        EXPECT_NEAR(TemperatureFromAdc(sample), position / 10.0, 0.05);
    }
}

TEST_F(DeviceFrameTest, SliderFollowsATemperatureSetElsewhere) {
    board_->SetTemperature(42.5);
    ASSERT_TRUE(PumpUntil([&] { return frame_->TemperatureSlider().GetValue() == 425; }));
}

TEST_F(DeviceFrameTest, FaultSwitchChangesTheNextReply) {
    struct {
        int index;
        const char* label;
        BoardResult result;
    } cases[] = {
        {2, "reject every byte", BOARD_REJECTED},
        {0, "normal", BOARD_OK},
        {3, "repeat once", BOARD_OK},  // the protocol re-sends and is then accepted
        {1, "answer nothing", BOARD_NO_REPLY},
        {0, "normal again", BOARD_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SelectFault(c.index);
        const std::size_t before = board_->ReceivedCount();
        EXPECT_EQ(SendByte(port_.Handle(), CMD_LCD_START), c.result);
        if (c.index == 3) {
            EXPECT_EQ(board_->ReceivedCount(), before + 2) << "the byte was not asked for again";
        }
    }
}

TEST_F(DeviceWindowTest, LineBoxAndHintFollowTheProgramsOpenAndClose) {
    const wxString hint = wxString::FromUTF8("Start Pelidrome and press 接続 (Connect) with COM7 selected");
    // The pty's own defaults are not what the program configured.
    EXPECT_TRUE(frame_->LineText().StartsWith("Not opened yet")) << frame_->LineText();
    EXPECT_EQ(frame_->HintText(), hint);

    Connect();
    ASSERT_TRUE(PumpUntil([&] { return frame_->LineText().StartsWith("Opened by the program at"); }))
        << frame_->LineText();
    EXPECT_TRUE(frame_->LineText().Contains("38400 bit/s, 8 data bits")) << frame_->LineText();
    EXPECT_TRUE(frame_->LineText().Contains("XON/XOFF: output off, input off; raw")) << frame_->LineText();
    EXPECT_EQ(frame_->HintText(), "Pelidrome has COM7 open");

    Disconnect();
    ASSERT_TRUE(PumpUntil([&] { return frame_->LineText().StartsWith("Closed by the program at"); }))
        << frame_->LineText();
    EXPECT_TRUE(frame_->LineText().Contains("38400 bit/s")) << "what it had configured";
    EXPECT_EQ(frame_->HintText(), hint);

    // A new open at another speed shows as such.
    Connect(4800);
    EXPECT_TRUE(PumpUntil([&] {
        return frame_->LineText().StartsWith("Opened by the program") && frame_->LineText().Contains("4800 bit/s");
    })) << frame_->LineText();
}

TEST_F(DeviceFrameTest, UnplugThenPlugInThenANewConnectSucceeds) {
    ASSERT_TRUE(UpdateLcd(port_.Handle(), "before", ""));
    wxButton& plug = frame_->PlugButton();
    EXPECT_EQ(plug.GetLabel(), "Unplug");
    Click(plug);
    EXPECT_EQ(plug.GetLabel(), "Plug in");
    EXPECT_TRUE(frame_->LineText().StartsWith("Unplugged")) << frame_->LineText();
    EXPECT_TRUE(frame_->HintText().StartsWith("Unplugged: press Plug in")) << frame_->HintText();
    EXPECT_EQ(SendByte(port_.Handle(), CMD_LCD_START), BOARD_IO_ERROR);
    // As the program does after the error: the dead port is closed.
    Disconnect();
    // A new Connect meanwhile finds the name with its device gone, as a
    // pulled adapter's, and is told why.
    BoardPort again;
    EXPECT_FALSE(again.Open("COM7", 38400));
    EXPECT_EQ(DiagnosePort("COM7", again.Error()).reason, "the virtual board on COM7 is unplugged");

    Click(plug);
    EXPECT_EQ(plug.GetLabel(), "Unplug");
    EXPECT_TRUE(frame_->LineText().StartsWith("Not opened yet")) << frame_->LineText();
    Connect();
    ASSERT_TRUE(UpdateLcd(port_.Handle(), "after", ""));
    ASSERT_TRUE(PumpUntil([&] { return frame_->Lcd().Cells().Row(0).rfind("after", 0) == 0; }))
        << frame_->Lcd().Cells().Row(0);
    EXPECT_TRUE(PumpUntil([&] { return frame_->LineText().StartsWith("Opened by the program"); }))
        << frame_->LineText();
    EXPECT_TRUE(LogHas("Unplugged: the program's reads and writes fail"));
    EXPECT_TRUE(LogHas("Plugged in: the port can be opened again"));
}

// A board window left open for hours still shows each row's time whole.
TEST_F(DeviceWindowTest, WireLogTimeColumnHoldsADaysSeconds) {
    const sim::WireLogView& view = frame_->LogView();
    const int digit = view.GetTextExtent("0").x;
    for (const char* time : {"0.000123", "100.000000", "86399.999999"}) {
        SCOPED_TRACE(time);
        EXPECT_GE(view.GetColumnWidth(0), view.GetTextExtent(time).x + digit);
    }
}

// Unplugging shows a longer hint, so the log gets less room: the newest row
// it was showing must stay in view, and new rows after the re-plug follow.
TEST_F(DeviceFrameTest, WireLogFollowsNewRowsAcrossAnUnplugAndPlugIn) {
    sim::WireLogView& view = frame_->LogView();
    auto newestInView = [&] {
        return view.GetItemCount() > 0 && view.GetTopItem() + view.GetCountPerPage() >= view.GetItemCount();
    };
    const std::string line(40, 'x');
    ASSERT_TRUE(UpdateLcd(port_.Handle(), line.c_str(), line.c_str()));
    ASSERT_TRUE(PumpUntil([&] { return view.GetItemCount() > 2 * view.GetCountPerPage(); }));
    EXPECT_TRUE(PumpUntil(newestInView)) << view.GetTopItem() << " of " << view.GetItemCount();

    wxButton& plug = frame_->PlugButton();
    Click(plug);
    Disconnect();
    PumpFor(milliseconds(300));
    Click(plug);
    Connect();
    const long before = view.GetItemCount();
    ASSERT_TRUE(UpdateLcd(port_.Handle(), line.c_str(), line.c_str()));
    ASSERT_TRUE(PumpUntil([&] { return view.GetItemCount() > before + 80; })) << before << " " << view.GetItemCount();
    PumpFor(milliseconds(300));
    EXPECT_TRUE(newestInView()) << "top " << view.GetTopItem() << ", " << view.GetCountPerPage() << " a page, of "
                                << view.GetItemCount();
}

TEST_F(DeviceFrameTest, WireLogDecodesTheProgramsExchanges) {
    ASSERT_EQ(WritePort(port_.Handle(), 0xB0), BOARD_OK);
    std::uint32_t sample = 0;
    ASSERT_EQ(ReadAdc(port_.Handle(), 0, sample), BOARD_OK);
    ASSERT_EQ(sample, 32768u);
    ASSERT_TRUE(PumpUntil([&] { return frame_->Log().Rows().size() >= 3; }));
    const auto& rows = frame_->Log().Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].meaning, "The program opened the port");
    EXPECT_EQ(rows[0].time, "0.000000");
    EXPECT_EQ(rows[1].meaning, "output byte B0: PO6 lit");
    EXPECT_EQ(rows[1].sent, "DD B0");
    EXPECT_EQ(rows[1].answered, "FA FA");
    EXPECT_EQ(rows[2].meaning, "ADC channel 0 → 32768 (25.0 °C)");
    EXPECT_EQ(rows[2].sent, "D3 00");
    EXPECT_EQ(rows[2].answered, "FA FA 00 80");
}

// The same faces in every locale: looked up by a name a Japanese locale
// lists in Japanese, the LCD fell back to another face there and the wire
// log to a Japanese monospace face that draws "°" full-width.
TEST_F(DeviceWindowTest, LcdAndWireLogKeepTheirFacesInThisLocale) {
    const ObtainedFace lcd = FaceObtainedFor(frame_->Lcd().GlyphFont());
    EXPECT_TRUE(lcd.IsNamed("IPAGothic")) << (lcd.families.empty() ? wxString() : lcd.families[0]);
    const sim::WireLogView& log = frame_->LogView();
    // Among Japanese text, as the translated rows show it.
    EXPECT_EQ(log.GetTextExtent(wxString::FromUTF8("チャネル 0 (25.0 °C)")).x,
              log.GetTextExtent(wxString::FromUTF8("チャネル 0 (25.0 0C)")).x);
}

// Served over the network: the dialog's list has no URLs, so the window
// says which COMn to name it and shows the command to copy.
TEST(DeviceWindowServed, ShowsTheCommandThatNamesItForTheDialog) {
    testsupport::TempRuntimeDir runtime;
    auto board = sim::VirtualBoard::Create();
    ASSERT_TRUE(board);
    const std::string url = "rfc2217://127.0.0.1:7000";
    const sim::NetReach reach{"COM3", "pelidromectl ports map COM3 " + url};
    auto* frame = new sim::DeviceFrame(*board, url, std::chrono::steady_clock::now(), reach);
    frame->Show();
    frame->PollBoard();
    EXPECT_EQ(frame->ReachCommand(), reach.command);
    EXPECT_TRUE(frame->HintText().Contains("choose COM3 in Pelidrome and press 接続 (Connect)")) << frame->HintText();
    EXPECT_FALSE(frame->HintText().Contains(url + " selected")) << frame->HintText();
    frame->Destroy();
    EXPECT_TRUE(PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }));

    // A board on a COMn of its own needs no command.
    frame = new sim::DeviceFrame(*board, "COM7", std::chrono::steady_clock::now());
    EXPECT_EQ(frame->ReachCommand(), "");
    frame->Destroy();
    EXPECT_TRUE(PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }));
}

}  // namespace
