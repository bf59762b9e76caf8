// The one-second poll of the temperature.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <wx/button.h>

#include "res/resource_ids.h"
#include "sim/device_model.h"
#include "tests/app/app_rig.h"
#include "tests/support/gui_test_support.h"
#include "tests/support/board_bytes.h"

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
