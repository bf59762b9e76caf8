// The port list against real ptys: ports appear when the list is opened,
// entries carry the name to open, and a failed Connect says why on stderr.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>

#include "app/port_list.h"
#include "board/network_ports.h"
#include "board/port/port_discovery_posix.h"
#include "res/resource_ids.h"
#include "tests/app/app_rig.h"
#include "tests/support/gui_test_support.h"
#include "tests/support/temp_config_dir.h"

using namespace std::chrono_literals;

namespace {

// Compared for equality with the whole text of the message box after a failed Connect. The literal
// is decoded as UTF-8 explicitly, so the result doesn't depend on the locale the test runs in.
const wxString kOpenFailed = wxString::FromUTF8("シリアルポートのオープンに失敗しました。");

// Standard error into a file for the object's lifetime.
class StderrCapture {
public:
    // Redirects descriptor 2 itself and not just the stdio stream, so text that bypasses stdio is
    // caught as well. The old target is kept in saved_ for Restore.
    StderrCapture() {
        // Text still buffered belongs to the time before the capture, so it must go out to the old
        // target first.
        std::fflush(stderr);
        saved_ = dup(2);
        std::FILE* file = std::tmpfile();
        // The duplicate keeps the temporary file's data reachable after fclose, which would
        // otherwise drop the last reference to it.
        fd_ = dup(fileno(file));
        std::fclose(file);
        dup2(fd_, 2);
    }
    ~StderrCapture() { Restore(); }
    // Ends the capture and returns what was written since construction. Anything printed to stderr
    // afterwards goes to the original target again.
    std::string Text() {
        Restore();
        std::string text;
        char buf[4096];
        // Descriptor 2 was a duplicate of fd_, so both share one file offset, which the writes
        // left at the end. Without the rewind the first read would return nothing.
        lseek(fd_, 0, SEEK_SET);
        for (ssize_t n; (n = read(fd_, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
        return text;
    }

private:
    // Runs once: saved_ set to -1 marks the capture as over, so the destructor does nothing after
    // Text has been called.
    void Restore() {
        if (saved_ < 0) return;
        // Must come before the dup2, while descriptor 2 still leads to the file, or buffered text
        // would miss the capture.
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    int saved_ = -1;
    int fd_ = -1;
};

// For a look at the screen while the tests run: PELIDROME_SCREENSHOTS=dir.
void SaveScreen(const std::string& name) {
    const char* dir = std::getenv("PELIDROME_SCREENSHOTS");
    if (dir == nullptr) return;
    // The event loop has to run for a while so that pending drawing reaches the screen before the
    // picture is taken.
    PumpFor(300ms);
    const std::string command = "import -window root '" + std::string(dir) + "/" + name + ".png'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// Asks GTK directly through the combo box's popup-shown property, so it reports the real state of
// the popup and not what the test has just requested.
bool PopupShown(wxChoice* list) {
    gboolean shown = FALSE;
    g_object_get(list->GetHandle(), "popup-shown", &shown, nullptr);
    return shown != FALSE;
}

// Opens the list with a real click on it and waits until it is on screen.
void OpenWithClick(wxChoice* list) {
    wxUIActionSimulator sim;
    // The position plus half the size is the centre of the control in screen coordinates. The
    // pause that follows lets the move be handled before the click.
    sim.MouseMove(list->GetScreenRect().GetPosition() + list->GetSize() / 2);
    PumpFor(50ms);
    sim.MouseClick();
    EXPECT_TRUE(PumpUntil([&] { return PopupShown(list); }, 5s)) << "the list did not open";
}

// The key goes to whatever holds the keyboard. With the list closed it could reach the dialog
// instead, which is why a caller may check afterwards that the dialog is still shown.
void CloseWithEscape(wxChoice* list) {
    wxUIActionSimulator sim;
    sim.Char(WXK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return !PopupShown(list); }, 5s)) << "the list did not close";
}

// SetSelection changes the choice without sending wxEVT_CHOICE, so the event a user's selection
// would cause is built and sent by hand. Handlers have finished when this returns.
void Choose(wxChoice* list, unsigned index) {
    list->SetSelection(static_cast<int>(index));
    wxCommandEvent event(wxEVT_CHOICE, list->GetId());
    event.SetInt(static_cast<int>(index));
    event.SetEventObject(list);
    list->ProcessWindowEvent(event);
}

int IndexOf(wxChoice* list, const wxString& text) { return list->FindString(text, true); }

// A temporary directory of symbolic links for port discovery to scan. The destructor replaces the
// discovery function before it deletes the directory, so the function that reads this path is gone
// first.
class TempByIdDir {
public:
    TempByIdDir() {
        char tmpl[] = "/tmp/pelidrome-by-id-XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so it needs a writable array.
        // path_ takes a copy because the array ends with the constructor.
        path_ = mkdtemp(tmpl);
    }
    ~TempByIdDir() {
        SetPortDiscovery({});
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // Returns the path of the link, not of its target, so that a test can check which of the two
    // names is opened.
    std::string Link(const std::string& name, const std::string& target) const {
        const std::string link = path_ + "/" + name;
        EXPECT_EQ(symlink(target.c_str(), link.c_str()), 0);
        return link;
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

TEST(PortList, GainsAPortThatAppearsAfterStart) {
    DialogCatcher catcher;
    AppRig rig;
    auto later = sim::VirtualBoard::Create();
    ASSERT_TRUE(later);
    // Shown as its name alone, so the closed list holds it whole.
    const wxString entry = "COM12";
    RunModal(*rig.dialog, [&] {
        auto* list = rig.Get<wxChoice>(IDC_PORT);
        PumpUntil([&] { return list->IsShownOnScreen(); }, 3s);
        // The port must be absent first, otherwise finding it later wouldn't show that opening the
        // list added it.
        ASSERT_EQ(IndexOf(list, entry), wxNOT_FOUND);

        std::string error;
        ASSERT_EQ(later->Register(12, &error), std::optional<std::string>("COM12")) << error;
        OpenWithClick(list);
        SaveScreen("port-list-open");
        const int index = IndexOf(list, entry);
        // COM1-COM9 take indexes 0 to 8, so the first place for a further port is 9.
        ASSERT_GE(index, 9) << "COM1-COM9 stay first";
        for (unsigned i = 0; i < 9; ++i) EXPECT_EQ(list->GetString(i), "COM" + std::to_string(i + 1));
        CloseWithEscape(list);
        EXPECT_TRUE(rig.dialog->IsShown()) << "Escape went to the dialog: the list was not open";
        EXPECT_EQ(list->GetStringSelection(), "COM1") << "opening the list changes no choice";
        EXPECT_EQ(list->GetToolTip(), nullptr) << "COM1-COM9 get nothing added";

        Choose(list, static_cast<unsigned>(index));
        ASSERT_NE(list->GetToolTip(), nullptr);
        EXPECT_EQ(list->GetToolTip()->GetTip(), "COM12\n" + later->SlavePath()) << "the second line: where it leads";
        SaveScreen("port-list-com12-chosen");
        Click(rig.Get<wxButton>(IDC_CONNECT));
        EXPECT_TRUE(rig.Connected());
        EXPECT_EQ(rig.dialog->m_strPort, "COM12");
        // The rig's own board must stay untouched while the later one receives bytes: this shows
        // that Connect used the chosen entry and not the initial COM1.
        EXPECT_EQ(rig.board->ReceivedCount(), 0u);
        EXPECT_GT(later->ReceivedCount(), 0u);
    });
    EXPECT_TRUE(catcher.messages.empty());
}

TEST(PortList, ByIdEntryIsShownWholeAndOpenedByItsStableName) {
    TempByIdDir byId;
    auto board = sim::VirtualBoard::Create();
    ASSERT_TRUE(board);
    const std::string stable = byId.Link("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", board->SlavePath());
    // Set before AppRig is built, because the entry is looked up below without the list having
    // been opened. The path is captured by value.
    SetPortDiscovery([dir = byId.Path()] { return DiscoverPorts(DeviceDirectories{dir, false}); });
    // The label drops the link's usb- prefix, and substr(5) removes /dev/ from the pty's path, so
    // /dev/pts/3 appears as pts/3.
    const wxString label = "FTDI_FT232R_USB_UART_A50285BI-if00-port0 (" + board->SlavePath().substr(5) + ")";

    DialogCatcher catcher;
    AppRig rig;
    RunModal(*rig.dialog, [&] {
        auto* list = rig.Get<wxChoice>(IDC_PORT);
        const int index = IndexOf(list, label);
        ASSERT_EQ(index, 9);
        Choose(list, static_cast<unsigned>(index));
        ASSERT_NE(list->GetToolTip(), nullptr);
        EXPECT_EQ(list->GetToolTip()->GetTip(), label + "\n" + stable);

        OpenWithClick(list);
        SaveScreen("port-list-by-id-open");
        EXPECT_EQ(list->GetSelection(), index) << "reopening keeps the choice";
        CloseWithEscape(list);
        wxUIActionSimulator sim;
        sim.MouseMove(list->GetScreenRect().GetPosition() + list->GetSize() / 2);
        PumpFor(1500ms);  // the tooltip's delay
        SaveScreen("port-list-by-id-chosen");

        Click(rig.Get<wxButton>(IDC_CONNECT));
        EXPECT_TRUE(rig.Connected());
        // The port string holds the full link path, neither the label shown in the list nor the
        // pty behind the link.
        EXPECT_EQ(rig.dialog->m_strPort, wxString(stable));
        EXPECT_GT(board->ReceivedCount(), 0u);
    });
    EXPECT_TRUE(catcher.messages.empty());
}

// The user's network port names: a mapped COM1-COM9 entry and a further
// mapped COMn each say in the tooltip which URL they open.
TEST(PortList, MappedNamesTellTheirUrl) {
    const testsupport::TempConfigDir config;
    ASSERT_TRUE(config.Made());
    std::string error;
    ASSERT_TRUE(MapNetPort("COM5", "rfc2217://lab-pi:7000", &error)) << error;
    ASSERT_TRUE(MapNetPort("COM12", "socket://[::1]:7001", &error)) << error;

    DialogCatcher catcher;
    AppRig rig;
    RunModal(*rig.dialog, [&] {
        auto* list = rig.Get<wxChoice>(IDC_PORT);
        // And a further COMn the system names by itself alone (Windows: no device name).
        SetPortDiscovery([] {
            std::vector<DiscoveredPort> ports = DiscoverPorts();
            ports.push_back({"COM15", "COM15", {}});
            return ports;
        });
        RefreshPortList(*list);
        // The added COM15 is needed for this one refresh only; the entry stays in the list for the
        // cases below.
        SetPortDiscovery({});
        // The order matters: COM1 is chosen right after two mapped names, so a tooltip left over
        // from COM12 would be noticed.
        const struct {
            const char* entry;
            const char* tip;  // nullptr: no tooltip
        } cases[] = {
            {"COM5", "COM5\nrfc2217://lab-pi:7000"},
            {"COM12", "COM12\nsocket://[::1]:7001"},
            {"COM1", nullptr},
            {"COM15", nullptr},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.entry);
            const int index = IndexOf(list, c.entry);
            ASSERT_NE(index, wxNOT_FOUND);
            if (std::string(c.entry) == "COM12") {
                EXPECT_GE(index, 9) << "after COM1-COM9";
            }
            Choose(list, static_cast<unsigned>(index));
            if (c.tip == nullptr) {
                // A missing tooltip and one with empty text both count as none.
                EXPECT_TRUE(list->GetToolTip() == nullptr || list->GetToolTip()->GetTip().empty());
            } else {
                ASSERT_NE(list->GetToolTip(), nullptr);
                EXPECT_EQ(list->GetToolTip()->GetTip(), wxString(c.tip));
            }
        }
    });
    EXPECT_TRUE(catcher.messages.empty());
}

// Thousands of mapped names: the list shows the lowest few, in order, and a
// long host name is shortened in the tooltip (the file and ports keep it).
TEST(PortList, ManyMappedNamesShowTheLowestAndLongHostsShortened) {
    const testsupport::TempConfigDir config;
    ASSERT_TRUE(config.Made());
    const std::string file = NetPortNamesFile();
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    const std::string longHost = "a-very-long-host-name-" + std::string(60, 'x') + ".lab.example.org";
    {
        // The inner block closes the stream, so the whole file is on disk before AppRig is built.
        std::ofstream out(file);
        // Written from the highest number down, so the ascending order checked below can't come
        // from the file. These 4,998 lines and the two after them make 5,000 names.
        for (int n = 5009; n >= 12; --n) out << "COM" << n << " rfc2217://h" << n << ":7000\n";
        out << "COM11 rfc2217://" << longHost << ":7000\n";
        out << "COM3 socket://" << longHost << ":7001\n";
    }
    // The first and last 19 characters around one ellipsis: the 98-character host shrinks to 39
    // and ends in xxx.lab.example.org.
    const std::string shown = longHost.substr(0, 19) + "\u2026" + longHost.substr(longHost.size() - 19);

    DialogCatcher catcher;
    const auto start = std::chrono::steady_clock::now();
    AppRig rig;
    std::printf("measured: dialog with 5,000 mapped names built in %.2f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    RunModal(*rig.dialog, [&] {
        auto* list = rig.Get<wxChoice>(IDC_PORT);
        std::vector<std::string> mapped;
        // Starts after COM1-COM9, so the mapped COM3 isn't counted; the prefix test leaves out
        // entries not named COM.
        for (unsigned i = 9; i < list->GetCount(); ++i) {
            const std::string entry = list->GetString(i).utf8_string();
            if (entry.rfind("COM", 0) == 0) mapped.push_back(entry);
        }
        ASSERT_EQ(mapped.size(), kMappedPortsShown);
        // The lowest mapped name past COM9 is COM11, so i = 0 expects COM11 and i = 1 expects
        // COM12.
        for (std::size_t i = 0; i < mapped.size(); ++i) EXPECT_EQ(mapped[i], "COM" + std::to_string(10 + i + 1));
        const struct {
            const char* entry;
            std::string tip;
        } cases[] = {
            {"COM11", "COM11\nrfc2217://" + shown + ":7000"},
            {"COM3", "COM3\nsocket://" + shown + ":7001"},
            {"COM12", "COM12\nrfc2217://h12:7000"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.entry);
            const int index = IndexOf(list, c.entry);
            ASSERT_NE(index, wxNOT_FOUND);
            Choose(list, static_cast<unsigned>(index));
            ASSERT_NE(list->GetToolTip(), nullptr);
            EXPECT_EQ(list->GetToolTip()->GetTip().utf8_string(), c.tip);
        }
    });
    EXPECT_TRUE(catcher.messages.empty());
}

TEST(PortList, FailedConnectKeepsTheBoxAndExplainsOnStderr) {
    DialogCatcher catcher;
    AppRig rig;
    std::string written;
    RunModal(*rig.dialog, [&] {
        auto* list = rig.Get<wxChoice>(IDC_PORT);
        Choose(list, 4);  // COM5: nothing registered, and no /dev/ttyS4 here
        // Created just before the click, so that output from building and showing the dialog stays
        // out of the text.
        StderrCapture capture;
        Click(rig.Get<wxButton>(IDC_CONNECT));
        written = capture.Text();
        EXPECT_TRUE(rig.Disconnected());
    });
    // Stops the test unless there is exactly one box, since the next lines read element 0.
    ASSERT_EQ(catcher.messages.size(), 1u);
    EXPECT_EQ(catcher.messages[0].text, kOpenFailed);
    EXPECT_EQ(catcher.messages[0].caption, ExpectedCaption());
    const std::string expected =
        "Pelidrome: cannot open \"COM5\" (/dev/ttyS4): No such file or directory; ports here: COM1 (" +
        rig.board->SlavePath() + ")";
    // rfind with position 0 matches only at the very start, so nothing may be printed before the
    // message, though more may follow on its line.
    EXPECT_EQ(written.rfind(expected, 0), 0u) << written;
    // One line break in all means the failure is reported in a single line.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << written;
}
