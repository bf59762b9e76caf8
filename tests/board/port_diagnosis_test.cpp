/*
 * Checks what a user is told when a port cannot be opened: the cause, the proposed fix and the
 * ports offered instead. StderrOfFailedOpen makes a real open fail in a child process and returns
 * what it printed, while other tests call the diagnosis, the holder search and the port discovery
 * directly. The fixture gives each test its own runtime directory, in which Register creates live
 * entries that Die turns stale, and a pty in place of an adapter. Ports are held by separate
 * processes, because a holder is reported by its command name and pid.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "board/port_diagnosis.h"
#include "board/port_discovery.h"
#include "board/port/port_discovery_posix.h"
#include "board/port/port_holders.h"
#include "tests/support/as_nobody.h"
#include "tests/support/pty_pair.h"
#include "tests/board/live_registration.h"
#include "tests/support/temp_runtime_dir.h"

namespace {

// A path without a slash comes back whole, since npos + 1 is 0.
std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Reads until end of file, which on a pipe comes only when every copy of the write end is closed.
std::string ReadAll(int fd) {
    std::string text;
    char buf[1024];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    return text;
}

// What a user sees on standard error when Connect fails on name: the open
// and the report run in a child, as nobody when asked.
// withAdvice: the box's words follow on a line of their own.
std::string StderrOfFailedOpen(const std::string& name, bool asNobody = false, bool withAdvice = false) {
    int out[2];
    if (pipe(out) != 0) return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        // Only descriptor 2 is redirected. The child leaves through _exit, so it neither runs the
        // test program's exit handlers nor flushes output buffers inherited from the parent a
        // second time.
        dup2(out[1], 2);
        close(out[0]);
        // The exit codes tell a broken setup from the case under test: 2 when the user could not
        // be changed, 3 when the open succeeded after all.
        if (asNobody && !BecomeNobody()) _exit(2);
        const HANDLE port = OpenBoardPort(name.c_str(), 38400);
        if (port != INVALID_HANDLE_VALUE) _exit(3);
        const PortDiagnosis d = ReportOpenFailure(name, PortLastError());
        if (withAdvice) std::fprintf(stderr, "%s\n", d.advice.c_str());
        _exit(0);
    }
    // The parent's own write end has to go first, or ReadAll would never see the end of the file.
    // Reading comes before waitpid, because a child blocked on a full pipe would never exit.
    close(out[1]);
    std::string text = ReadAll(out[0]);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // The failure is returned as text, so the caller's comparison fails and shows it. The number
    // is the raw wait status: exit code 3 appears as 768.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: " + std::to_string(status) + " " + text;
    return text;
}

// A process that holds a port through OpenBoardPort (or merely has it open,
// as a virtual board keeps its own pty), under a command name of its
// choosing, until the object goes.
class PortHolderProcess {
public:
    // The child reports through the pipe once it has tried the port, and the constructor waits for
    // that byte. After it returns, Holding() is settled and the port is already held.
    PortHolderProcess(const std::string& path, const char* commandName, bool exclusive = true) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            // The kernel keeps at most 15 characters of a command name; "pelidrome-board" just
            // fits.
            prctl(PR_SET_NAME, commandName);
            // The descriptor is deliberately not kept: it stays open until the child is killed.
            // O_NOCTTY prevents the pty from becoming the child's controlling terminal.
            const bool open = exclusive ? OpenBoardPort(path.c_str(), 38400) != INVALID_HANDLE_VALUE
                                        : ::open(path.c_str(), O_RDWR | O_NOCTTY) >= 0;
            const char ok = open ? 'y' : 'n';
            if (write(ready[1], &ok, 1) != 1) _exit(1);
            pause();
            _exit(0);
        }
        // With this end closed, a child that dies early gives end of file, and holding_ stays
        // false instead of the read blocking for ever.
        close(ready[1]);
        char ok = 0;
        holding_ = read(ready[0], &ok, 1) == 1 && ok == 'y';
        close(ready[0]);
    }
    ~PortHolderProcess() {
        // If the pipe or the fork failed, pid_ is -1, and kill with -1 would signal every process
        // this user may reach.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            // Waiting for the child means that its descriptors are closed and its pid is reaped
            // before the destructor returns, so the next case starts without this holder.
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Holding() const { return holding_; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool holding_ = false;
};

// runtime_ is declared first and thus destroyed last, after the registrations that lie in its
// directory.
class PortDiagnosisTest : public ::testing::Test {
protected:
    // As a running board registers, so that the name resolves to it.
    void Register(const std::string& com, const std::string& target) {
        // A test may register several names, so an existing directory is expected and the result
        // is not checked.
        mkdir(runtime_.PortDir().c_str(), 0700);
        // The object must be kept, since its lock is what makes the entry live. Tests reach the
        // newest one through boards_.back() to let it die.
        boards_.push_back(std::make_unique<LiveRegistration>(runtime_.PortDir() + "/" + com, target));
        ASSERT_TRUE(boards_.back()->Holding());
    }

    testsupport::TempRuntimeDir runtime_;
    std::vector<std::unique_ptr<LiveRegistration>> boards_;
    PtyPair pty_;
};

TEST_F(PortDiagnosisTest, PermissionDeniedNamesTheGroupAndTheNewLogin) {
    const group* dialout = getgrnam("dialout");
    ASSERT_NE(dialout, nullptr);
    // Like a USB adapter's node: root:dialout, 0660.
    ASSERT_EQ(chown(pty_.slavePath.c_str(), 0, dialout->gr_gid), 0);
    // With this mode, nobody is neither the owner nor in the group, so the open is refused while
    // the group remains a way in.
    ASSERT_EQ(chmod(pty_.slavePath.c_str(), 0660), 0);

    const std::string line = StderrOfFailedOpen(pty_.slavePath, true, true);
    EXPECT_EQ(line, "Pelidrome: cannot open \"" + pty_.slavePath + "\": Permission denied; fix: " + pty_.slavePath +
                        " is open to group dialout: sudo usermod -aG dialout nobody, then log out and in again "
                        "(a new login is needed)\n" +
                        pty_.slavePath +
                        " is open to group dialout only. Join it with \"sudo usermod -aG dialout nobody\", then log "
                        "out and in again.\n");
}

TEST_F(PortDiagnosisTest, BusyNamesTheHolder) {
    struct Case {
        const char* holder;
        const char* fix;
    };
    // Closing the program is no lasting advice for ModemManager, a service that opens serial
    // devices by itself, so its fix is a udev rule.
    const Case cases[] = {
        {"minicom", "close that program or choose another port"},
        {"ModemManager", "udev rule setting ENV{ID_MM_DEVICE_IGNORE}=\"1\""},
    };
    for (const Case& c : cases) {
        PtyPair pty;
        PortHolderProcess board(pty.slavePath, "pelidrome-board", false);  // not in the way
        PortHolderProcess holder(pty.slavePath, c.holder);
        ASSERT_TRUE(board.Holding());
        ASSERT_TRUE(holder.Holding()) << c.holder;
        const std::string line = StderrOfFailedOpen(pty.slavePath);
        // The text between "held by" and "; fix: " is matched without a gap, which also proves
        // that pelidrome-board, with the same pty open, is not listed as a second holder.
        EXPECT_NE(line.find(": Device or resource busy; held by " + std::string(c.holder) + " (pid " +
                            std::to_string(holder.Pid()) + "); fix: "),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find(c.fix), std::string::npos) << line;
    }
}

// A file that opens but is no terminal is open in every session; no
// process is in the way of it.
TEST_F(PortDiagnosisTest, NotATerminalNamesNoHolders) {
    // Opening /dev/null works for everyone; it is the terminal calls that fail, with ENOTTY.
    EXPECT_EQ(StderrOfFailedOpen("/dev/null"),
              "Pelidrome: cannot open \"/dev/null\": Inappropriate ioctl for device; fix: /dev/null is not a serial "
              "port\n");
    EXPECT_EQ(DiagnosePort("/dev/null", ENOTTY).advice, "/dev/null is not a serial port. Choose a port from the list.");
}

// The search ends at its budget and then says only that someone holds it;
// a lock holder is named at once, without looking through descriptors.
TEST_F(PortDiagnosisTest, HolderSearchIsBoundedInTime) {
    PtyPair plain, locked;
    PortHolderProcess opener(plain.slavePath, "screen", false);
    PortHolderProcess locker(locked.slavePath, "minicom");
    ASSERT_TRUE(opener.Holding());
    ASSERT_TRUE(locker.Holding());

    // A budget of zero runs out before any process is examined. The result must then be marked
    // incomplete, so that an empty list is not read as nobody holding the port.
    const ProcessScan timedOut = ScanProcesses(plain.slavePath, std::chrono::milliseconds(0));
    EXPECT_FALSE(timedOut.complete);
    EXPECT_TRUE(timedOut.holders.empty());
    const ProcessScan found = ScanProcesses(plain.slavePath);
    EXPECT_TRUE(found.complete);
    ASSERT_EQ(found.holders.size(), 1u);
    EXPECT_EQ(found.holders[0].pid, opener.Pid());

    // The same zero budget still yields a holder here, because the lock itself leads to the
    // process.
    const ProcessScan byLock = ScanProcesses(locked.slavePath, std::chrono::milliseconds(0));
    ASSERT_EQ(byLock.holders.size(), 1u);
    EXPECT_EQ(byLock.holders[0].program, "minicom");

    // Built by hand, because a search that runs out of time cannot be arranged reliably through an
    // open. With holdersKnown false the line neither names a program nor claims there is none.
    PortDiagnosis unknown;
    unknown.name = unknown.resolved = plain.slavePath;
    unknown.exists = unknown.busy = true;
    unknown.holdersKnown = false;
    unknown.error = EBUSY;
    unknown.reason = "Device or resource busy";
    EXPECT_EQ(FormatDiagnosisLine(unknown), "Pelidrome: cannot open \"" + plain.slavePath +
                                                "\": Device or resource busy; held by another program");
}

// An entry that is no link to a serial device is not offered as a port and
// is named as the reason the name reaches nothing.
TEST_F(PortDiagnosisTest, EntriesThatAreNoDevicesAreIgnored) {
    // One valid entry is needed, so that the list of ports offered at the end is not empty for the
    // wrong reason.
    Register("COM1", pty_.slavePath);
    const std::string dir = runtime_.PortDir();
    std::ofstream(dir + "/COM2") << "a note";
    mkdir((dir + "/COM3").c_str(), 0700);
    ASSERT_EQ(symlink("/dev/null", (dir + "/COM4").c_str()), 0);
    ASSERT_EQ(symlink("/etc/shadow", (dir + "/COM5").c_str()), 0);
    // COM10 is tested separately from the others because names from COM10 upwards come into the
    // list only through discovery, which must skip this link too.
    ASSERT_EQ(symlink("/dev/null", (dir + "/COM10").c_str()), 0);
    for (const char* name : {"COM2", "COM3", "COM4", "COM5"}) {
        const PortDiagnosis d = DiagnosePort(name, ENOENT);
        EXPECT_EQ(d.registration, Registration::Ignored) << name;
        // An empty target shows that the name did not fall through to the serial port of the same
        // number, which for COM2 would be /dev/ttyS1.
        EXPECT_EQ(d.resolved, "") << name << ": fell through";
        EXPECT_EQ(d.reason, std::string(name) + " in " + dir + " is not a link to a serial device and is ignored");
        EXPECT_EQ(d.fix.rfind("remove it, or point it at the adapter: ln -sfn ", 0), 0u) << d.fix;
        EXPECT_EQ(d.advice.rfind(std::string(name) + " in " + dir + " is not a link to a serial device", 0), 0u)
            << d.advice;
    }
    const std::string line = StderrOfFailedOpen("/dev/ttyUSB97");
    EXPECT_NE(line.find("; ports here: COM1 (" + pty_.slavePath + ")"), std::string::npos) << line;
    for (const char* name : {"COM2 (", "COM3 (", "COM4 (", "COM5 (", "COM10"})
        EXPECT_EQ(line.find(name), std::string::npos) << name << " offered: " << line;
}

// A registration that leads nowhere is the whole cause, whatever an open
// said: the name never falls back to /dev/ttyS<n-1>.
TEST_F(PortDiagnosisTest, ClaimedEntriesAreNamedAndNeverFallBack) {
    Register("COM1", pty_.slavePath);
    Register("COM2", kUnpluggedTarget);
    // Die only releases the lock; the link and the lock file stay, as after a killed board. For
    // COM6 the stale state must win over the unplugged target it still names.
    Register("COM4", pty_.slavePath);
    boards_.back()->Die();
    Register("COM6", kUnpluggedTarget);  // killed while unplugged
    boards_.back()->Die();
    struct Case {
        const char* name;
        Registration state;
        std::string reason, fix, advice;
    };
    const Case cases[] = {
        {"COM2", Registration::Unplugged, "the virtual board on COM2 is unplugged",
         "press Plug in in its window, or start pelidrome-board again",
         "The virtual board on COM2 is unplugged. Press Plug in in its window."},
        {"COM4", Registration::Stale, "the virtual board that registered COM4 is no longer running",
         "start pelidrome-board again, or choose another port",
         "The virtual board that registered COM4 is no longer running. Start pelidrome-board again."},
        {"COM6", Registration::Stale, "the virtual board that registered COM6 is no longer running",
         "start pelidrome-board again, or choose another port",
         "The virtual board that registered COM6 is no longer running. Start pelidrome-board again."},
    };
    for (const Case& c : cases) {
        // Whatever error the open gave, even 0 for none, the diagnosis must report ENOENT and the
        // registration's own reason. EBUSY, for example, must not start talk of a holder.
        for (const int error : {0, EBUSY, EACCES, EIO, ENOENT}) {
            SCOPED_TRACE(std::string(c.name) + " after error " + std::to_string(error));
            const PortDiagnosis d = DiagnosePort(c.name, error);
            EXPECT_EQ(d.registration, c.state);
            EXPECT_EQ(d.resolved, "");
            EXPECT_FALSE(d.exists);
            EXPECT_EQ(d.error, ENOENT);
            EXPECT_EQ(d.reason, c.reason);
            EXPECT_EQ(d.fix, c.fix);
            EXPECT_EQ(d.advice, c.advice);
        }
        const std::string line = StderrOfFailedOpen(c.name);
        const std::string opening = "Pelidrome: cannot open \"" + std::string(c.name) + "\": " + c.reason +
                                    "; ports here: COM1 (" + pty_.slavePath + ")";
        // Only the start and the end of the line are compared, since the port list between them
        // also contains whatever serial devices this machine has.
        const std::string ending = "; fix: " + c.fix + "\n";
        EXPECT_EQ(line.rfind(opening, 0), 0u) << line;
        // Guards the subtraction below, which would wrap round for a line shorter than the ending.
        ASSERT_GE(line.size(), ending.size()) << line;
        EXPECT_EQ(line.substr(line.size() - ending.size()), ending) << line;
    }
}

TEST_F(PortDiagnosisTest, MissingDeviceListsThePortsThatExist) {
    Register("COM1", pty_.slavePath);
    // This registration is live but its target does not exist, so the advice concerns the adapter
    // and not the board.
    Register("COM3", "/dev/serial/by-id/usb-unplugged-if00-port0");
    PtyPair reused;  // a killed board's pty number, now someone else's
    // The target exists and could be opened, yet with the lock gone it must not be used: it now
    // belongs to someone else.
    Register("COM4", reused.slavePath);
    boards_.back()->Die();
    const std::string entry = runtime_.PortDir() + "/COM3";
    struct Case {
        std::string name, opening, fix;
    };
    const Case cases[] = {
        {"COM3",
         "Pelidrome: cannot open \"COM3\" (" + entry +
             " -> /dev/serial/by-id/usb-unplugged-if00-port0): No such file or directory",
         "fix: plug in the adapter COM3 points at, or point it elsewhere"},
        {"COM4", "Pelidrome: cannot open \"COM4\": the virtual board that registered COM4 is no longer running",
         "fix: start pelidrome-board again"},
        {"/dev/ttyUSB97", "Pelidrome: cannot open \"/dev/ttyUSB97\": No such file or directory", ""},
    };
    for (const Case& c : cases) {
        const std::string line = StderrOfFailedOpen(c.name);
        EXPECT_EQ(line.rfind(c.opening + "; ports here: COM1 (" + pty_.slavePath + ")", 0), 0u) << line;
        // The pattern includes the parenthesis because only the port list writes a name that way;
        // the message about COM4 itself must not match.
        EXPECT_EQ(line.find("COM4 ("), std::string::npos) << "a stale entry is no port: " << line;
        if (c.fix.empty()) {
            EXPECT_EQ(line.find("fix:"), std::string::npos) << line;
        } else {
            EXPECT_NE(line.find(c.fix), std::string::npos) << line;
        }
    }
}

// The fix points an unregistered COMn at a device this machine has, not at
// a by-id directory it may lack.
TEST_F(PortDiagnosisTest, MissingComFixNamesADeviceThatExists) {
    const std::string line = StderrOfFailedOpen("COM6");
    std::string device;
    for (const DiscoveredPort& p : DiscoverPorts()) {
        // Mirrors the choice the fix is expected to make: the last name under /dev/serial/ wins,
        // and any other /dev/ name counts only if it is the first one found. With /dev/ttyS0
        // listed before a by-id name, the by-id name is expected.
        if (p.name.rfind("/dev/serial/", 0) == 0 || (device.empty() && p.name.rfind("/dev/", 0) == 0)) device = p.name;
    }
    const std::string entry = runtime_.PortDir() + "/COM6";
    // Which branch runs depends on the machine, so both wordings are covered.
    if (device.empty()) {
        EXPECT_NE(line.find("fix: no serial device is present: plug the adapter in"), std::string::npos) << line;
    } else {
        struct stat st {};
        EXPECT_EQ(stat(device.c_str(), &st), 0) << device;
        EXPECT_NE(line.find("point COM6 at it: ln -s " + device + " " + entry + " (directory mode 0700)"),
                  std::string::npos)
            << line;
    }
    EXPECT_EQ(line.find("NAME"), std::string::npos) << line;
}

TEST_F(PortDiagnosisTest, LookingWithoutOpeningReportsTheState) {
    Register("COM2", pty_.slavePath);
    // Without an error argument the diagnosis only looks at the port, so error must be 0 and the
    // formatted line says that it can be opened.
    PortDiagnosis free = DiagnosePort("COM2");
    EXPECT_TRUE(free.exists);
    EXPECT_TRUE(free.mayOpen);
    EXPECT_FALSE(free.busy);
    EXPECT_EQ(free.error, 0);
    EXPECT_EQ(free.device, pty_.slavePath);
    EXPECT_EQ(free.registration, Registration::Live);
    EXPECT_EQ(FormatDiagnosisLine(free),
              "Pelidrome: \"COM2\" (" + runtime_.PortDir() + "/COM2 -> " + pty_.slavePath + "): can be opened");

    PortHolderProcess holder(pty_.slavePath, "picocom");
    ASSERT_TRUE(holder.Holding());
    // Holders are looked for only when an open said busy.
    EXPECT_TRUE(DiagnosePort("COM2").holders.empty());
    // Passing EBUSY stands for an open that was refused, and it is what sets off the search for
    // holders.
    const PortDiagnosis held = DiagnosePort("COM2", EBUSY);
    EXPECT_TRUE(held.busy);
    ASSERT_EQ(held.holders.size(), 1u);
    EXPECT_EQ(held.holders[0].program, "picocom");
    EXPECT_EQ(held.holders[0].pid, holder.Pid());

    const PortDiagnosis absent = DiagnosePort("/dev/ttyUSB97");
    EXPECT_FALSE(absent.exists);
    EXPECT_EQ(absent.registration, Registration::None);
    EXPECT_EQ(absent.error, ENOENT);
}

TEST_F(PortDiagnosisTest, DiscoveryFindsFurtherComPortsAsTheyAppear) {
    auto names = [] {
        std::vector<std::string> found;
        for (const DiscoveredPort& p : DiscoverPorts()) {
            if (p.name.rfind("COM", 0) == 0) found.push_back(p.name + "=" + p.label);
        }
        return found;
    };
    // The runtime directory is still empty, so any COM name found here would come from outside the
    // test.
    EXPECT_TRUE(names().empty());
    PtyPair later;
    Register("COM3", pty_.slavePath);  // COM1-COM9 are in the list already
    Register("COM12", later.slavePath);
    Register("COM10", pty_.slavePath);
    Register("COM11", "/dev/pts/gone");
    Register("COM13", later.slavePath);
    boards_.back()->Die();
    // Of five registrations two remain: COM3 is below 10, COM11 leads to nothing and COM13 is
    // stale. COM12 was registered before COM10, so the expected order also shows that the list is
    // sorted.
    EXPECT_EQ(names(), (std::vector<std::string>{"COM10=COM10 (" + pty_.slavePath + ")",
                                                 "COM12=COM12 (" + later.slavePath + ")"}));
}

TEST_F(PortDiagnosisTest, ByIdNameTellsAdaptersApart) {
    char tmpl[] = "/tmp/by-id-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    PtyPair first, second, unnamed;
    const std::string a = dir + "/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    const std::string b = dir + "/usb-FTDI_FT232R_USB_UART_B7712Q0C-if00-port0";
    ASSERT_EQ(symlink(first.slavePath.c_str(), a.c_str()), 0);
    // From /tmp/by-id-XXXXXX two levels up is the root, and substr(1) drops the leading slash:
    // /dev/pts/5 becomes ../../dev/pts/5. The name must be found through this form as well as
    // through an absolute link.
    ASSERT_EQ(symlink(("../../" + second.slavePath.substr(1)).c_str(), b.c_str()), 0);  // udev's relative form

    EXPECT_EQ(StableDeviceName(first.slavePath, dir), a);
    EXPECT_EQ(StableDeviceName(second.slavePath, dir), b);
    // A device without a link has no stable name, and the empty result makes DeviceLabel use the
    // short device name alone.
    EXPECT_EQ(StableDeviceName(unnamed.slavePath, dir), "");
    EXPECT_EQ(StableDeviceName("/dev/ttyUSB97", dir), "");
    EXPECT_EQ(DeviceLabel("/dev/ttyUSB0", a), "FTDI_FT232R_USB_UART_A50285BI-if00-port0 (ttyUSB0)");
    // Only the prefix "usb-" is dropped from a label; a by-path name that starts with "pci-" stays
    // whole.
    EXPECT_EQ(DeviceLabel("/dev/ttyUSB0", dir + "/pci-0000:00:14.0-usb-0:2:1.0-port0"),
              "pci-0000:00:14.0-usb-0:2:1.0-port0 (ttyUSB0)");
    EXPECT_EQ(DeviceLabel("/dev/ttyS0", ""), "ttyS0");

    // Listed by their stable names, opened through them.
    std::vector<std::string> listed;
    for (const DiscoveredPort& p : DiscoverPorts(DeviceDirectories{dir, false}))
        listed.push_back(p.name + "=" + p.label);
    EXPECT_EQ(listed, (std::vector<std::string>{a + "=" + DeviceLabel(first.slavePath, a),
                                                b + "=" + DeviceLabel(second.slavePath, b)}));
    // substr(4) removes "usb-" and substr(5) removes "/dev/", so a pty at /dev/pts/5 is shown as
    // pts/5.
    EXPECT_EQ(DeviceLabel(first.slavePath, a), BaseName(a).substr(4) + " (" + first.slavePath.substr(5) + ")");
    // The links have to go first, as rmdir refuses a directory that is not empty.
    unlink(a.c_str());
    unlink(b.c_str());
    rmdir(dir.c_str());
}

}  // namespace
