// The one-second poll of the temperature.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <wx/button.h>

#include "res/resource_ids.h"
#include "sim/device_model.h"
#include "tests/app/app_rig.h"
#include "tests/support/gui_test_support.h"
#include "tests/support/board_bytes.h"
#include "tests/support/captured_stderr.h"

using namespace std::chrono_literals;

TEST(Timer, FillsTheTemperatureOnlyWhileConnectedAndClearsItAfterAFailedRead) {
    DialogCatcher catcher;
    AppRig rig;
    rig.board->SetTemperature(30.0);
    const wxString expected = FormatTemperature(TemperatureFromAdc(sim::SampleForTemperature(30.0)));
    RunModal(*rig.dialog, [&] {
        PumpFor(1500ms);
        EXPECT_EQ(rig.Temperature(), "");
        EXPECT_EQ(rig.board->ReceivedCount(), 0u);

        Click(rig.Get<wxButton>(IDC_CONNECT));
        EXPECT_EQ(rig.Temperature(), "");
        rig.board->ClearTrace();
        ASSERT_TRUE(PumpUntil([&] { return !rig.Temperature().empty(); }, 3s));
        EXPECT_EQ(rig.Temperature(), expected);
        EXPECT_EQ(testsupport::ReceivedBytes(*rig.board), (std::vector<std::uint8_t>{0xD3, 0x00}));

        rig.board->SetMode(sim::Mode::Silent);
        EXPECT_TRUE(PumpUntil([&] { return rig.Temperature().empty(); }, 6s));
    });
    EXPECT_TRUE(catcher.messages.empty());
}

TEST(Timer, TicksDueWhileBlockedAreNotQueuedTwice) {
    DialogCatcher catcher;
    AppRig rig;
    RunModal(*rig.dialog, [&] {
        Click(rig.Get<wxButton>(IDC_CONNECT));
        rig.board->ClearTrace();
        std::this_thread::sleep_for(3500ms);  // as a long exchange blocks the window
        PumpFor(600ms);
        EXPECT_LE(CountByte(testsupport::ReceivedBytes(*rig.board), 0xD3), 1u);
        // The poll carries on afterwards.
        EXPECT_TRUE(PumpUntil([&] { return CountByte(testsupport::ReceivedBytes(*rig.board), 0xD3) >= 2; }, 3s));
    });
}

// A run of failed readings writes one line to standard error; a new
// connection starts a new run, even when the last one ended with the line.
TEST(Timer, EachRunOfFailedReadingsIsReportedOnce) {
    DialogCatcher catcher;
    AppRig rig;
    std::string lines;
    RunModal(*rig.dialog, [&] {
        lines = StderrOf([&] {
            Click(rig.Get<wxButton>(IDC_CONNECT));
            rig.board->HangUp();
            ASSERT_TRUE(PumpUntil([&] { return rig.Disconnected(); }, 4s)) << "the gone line was not seen";
            std::string error;
            ASSERT_TRUE(rig.board->PlugIn(&error)) << error;
            Click(rig.Get<wxButton>(IDC_CONNECT));
            rig.board->SetMode(sim::Mode::Silent);  // from the first reading on
            PumpFor(5500ms);  // two readings' time-outs
        });
    });
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
    EXPECT_NE(lines.find("the line is gone"), std::string::npos) << lines;
    EXPECT_NE(lines.find("no reply from the board"), std::string::npos) << lines;
    EXPECT_TRUE(catcher.messages.empty());
}
