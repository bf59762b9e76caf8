/*
 * Runs the board's window as a wxWidgets application inside one blocking call. RunDeviceWindow
 * sets the log target and the app object before wxEntry, which calls OnInit to build and show the
 * frame, then runs the event loop. Closing the frame ends the loop; SIGINT, SIGTERM and SIGHUP
 * take that same path.
 */
#include "sim/window/run_window.h"

#include <signal.h>

#include <memory>

#include <wx/app.h>
#include <wx/log.h>

#include "sim/window/device_frame.h"
#include "sim/window/window_placement.h"

namespace sim {
namespace {

// wx calls this from its event loop, not in the signal's own context, so it may close windows.
// Close(true) leaves handlers no veto.
void OnStopSignal(int) {
    if (wxWindow* top = wxTheApp->GetTopWindow())
        top->Close(true);
    else
        wxTheApp->ExitMainLoop();
}

class DeviceWindowApp : public wxApp {
public:
    DeviceWindowApp(VirtualBoard& board, const std::string& portName, std::chrono::steady_clock::time_point start,
                   const std::optional<WindowGeometry>& geometry, const std::optional<NetReach>& reach)
        : board_(board), portName_(portName), start_(start), geometry_(geometry), reach_(reach) {}

    // Not wxApp::OnInit: the command line is ours, not wx's.
    bool OnInit() override {
        SetAppName("pelidrome-board");
        auto* frame = new DeviceFrame(board_, portName_, start_, reach_);
        SetTopWindow(frame);
        ShowPlaced(*frame, geometry_);
        SetSignalHandler(SIGINT, OnStopSignal);
        SetSignalHandler(SIGTERM, OnStopSignal);
        SetSignalHandler(SIGHUP, OnStopSignal);
        return true;
    }

private:
    VirtualBoard& board_;
    std::string portName_;
    std::chrono::steady_clock::time_point start_;
    std::optional<WindowGeometry> geometry_;
    std::optional<NetReach> reach_;
};

}  // namespace

int RunDeviceWindow(VirtualBoard& board, const std::string& portName, std::chrono::steady_clock::time_point start,
                   const std::optional<WindowGeometry>& geometry, const std::optional<NetReach>& reach,
                   const char* argv0) {
    // A failed start (no display) is reported on stderr: the toolkit's own
    // error box would need the display it lacks, and abort.
    wxLog::SetActiveTarget(new wxLogStderr);
    // wxEntry uses an app already set instead of creating one, so the constructor can take
    // arguments; wx deletes it at cleanup.
    wxApp::SetInstance(new DeviceWindowApp(board, portName, start, geometry, reach));
    int argc = 1;
    char* argv[] = {const_cast<char*>(argv0), nullptr};
    const int status = wxEntry(argc, argv);
    // Returns the target it replaces, or null, which delete accepts.
    delete wxLog::SetActiveTarget(nullptr);
    return status;
}

}  // namespace sim
