// ports: what a name reaches and why it cannot be opened, with the fix.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "board/board_port.h"
#include "tests/cli/board_fixture.h"
#include "tests/support/board_bytes.h"

namespace clitest {
namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Ports : public BoardFixture {
protected:
    // Like a USB adapter's node: root:dialout, 0660.
    void MakeDialoutOnly() {
        // Null when the system has no such group. The entry lies in storage that a later lookup
        // may overwrite, so it is used at once.
        const group* dialout = getgrnam("dialout");
        ASSERT_NE(dialout, nullptr);
        // Giving the node to user 0 takes root's rights, so this test has to run as root.
        ASSERT_EQ(chown(Board().SlavePath().c_str(), 0, dialout->gr_gid), 0);
        // Owner and group may read and write, others get nothing: a user outside dialout is
        // refused with "Permission denied".
        ASSERT_EQ(chmod(Board().SlavePath().c_str(), 0660), 0);
    }
};

TEST_F(Ports, UserWithoutAccessIsToldTheCauseAndTheFix) {
    MakeDialoutOnly();
    const std::string pty = Board().SlavePath();
    // Both commands below must give this same advice, with the node's group and the calling user
    // filled in.
    const std::string fix = "fix: " + pty + " is open to group dialout: sudo usermod -aG dialout nobody";

    const Outcome ports = RunCliAsNobody({"ports", pty});
    // Reporting on a port that cannot be opened is still a success for ports, while temp, which
    // needs the port, ends with 2 on the same node.
    EXPECT_EQ(ports.code, 0) << ports.err;
    EXPECT_TRUE(Has(ports.out, pty + "\n    no access for this user (Permission denied)\n")) << ports.out;
    EXPECT_TRUE(Has(ports.out, fix)) << ports.out;

    const Outcome temp = RunCliAsNobody({"--port", pty, "temp"});
    EXPECT_EQ(temp.code, 2);
    EXPECT_TRUE(Has(temp.err, "Permission denied")) << temp.err;
    EXPECT_TRUE(Has(temp.err, fix)) << temp.err;
    EXPECT_TRUE(testsupport::ReceivedBytes(Board()).empty());
}

TEST_F(Ports, FreePortIsOpenedWithoutTouchingItsSettings) {
    // Taken before the command so that the terminal's mode, speed and flow control can be compared
    // afterwards. Finding out that a port is free means opening it, and that must leave no trace.
    const sim::LineSettings before = Board().Settings();
    const Outcome o = Run({"ports", Board().SlavePath()});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(Has(o.out, Board().SlavePath() + "\n    free: can be opened\n")) << o.out;
    const sim::LineSettings after = Board().Settings();
    EXPECT_EQ(after.raw, before.raw);
    EXPECT_EQ(after.baud, before.baud);
    EXPECT_EQ(after.xonXoffOut, before.xonXoffOut);
    EXPECT_TRUE(testsupport::ReceivedBytes(Board()).empty());
}

TEST_F(Ports, BusyPortNamesItsHolder) {
    // The test itself is the other program: it holds the port until the end of the scope, so the
    // holder reported below must be this process, by name and by its own pid.
    const BoardPort held(Board().SlavePath(), 38400);
    ASSERT_TRUE(held.IsOpen());
    const Outcome o = Run({"ports", Board().SlavePath()});
    EXPECT_TRUE(Has(o.out, "busy: another program has it open")) << o.out;
    EXPECT_TRUE(Has(o.out, "held by: cli_tests (pid " + std::to_string(getpid()) + ")")) << o.out;
}

TEST_F(Ports, MissingAndNotSerial) {
    // An absolute path in the test's own directory, where nothing of that name was made, next to a
    // device that exists but is no terminal.
    const Outcome o = Run({"ports", runtime_.Path() + "/ttyUSB9", "/dev/null"});
    EXPECT_TRUE(Has(o.out, runtime_.Path() + "/ttyUSB9\n    missing (No such file or directory)\n")) << o.out;
    EXPECT_TRUE(Has(o.out, "/dev/null\n    not a serial port")) << o.out;
    EXPECT_FALSE(Has(o.out, "held by")) << "no terminal, so nobody is in its way: " << o.out;
}

TEST_F(Ports, EntriesThatAreNoSerialDevicesAreIgnored) {
    const std::string dir = runtime_.PortDir();
    mkdir(dir.c_str(), 0700);
    std::ofstream(dir + "/COM2") << "a note";
    // A link can be made whatever its target allows. COM2 is thus a plain file, COM3 a link to a
    // plain file and COM12 a link to a device that is not serial.
    ASSERT_EQ(symlink("/etc/shadow", (dir + "/COM3").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", (dir + "/COM12").c_str()), 0);
    const Outcome o = RunCli({"ports"});
    EXPECT_EQ(o.code, 0) << o.err;
    // COM1 to COM9 are listed in any case, so a bad entry under one of these names is shown as
    // ignored. COM12 is outside that range and must not appear at all.
    for (const char* com : {"COM2", "COM3"}) {
        // The text from this name to the end of the output. The two spaces match the name at the
        // head of its entry. If it is absent, substr throws on npos and the test fails.
        const std::string block = o.out.substr(o.out.find(std::string(com) + "  "));
        EXPECT_TRUE(Has(block.substr(0, block.find('\n')), "[not a serial device: ignored]")) << o.out;
        EXPECT_TRUE(Has(block, "is not a link to a serial device and is ignored")) << o.out;
    }
    EXPECT_FALSE(Has(o.out, "your own link")) << o.out;
    EXPECT_FALSE(Has(o.out, "COM12")) << "offered as a port: " << o.out;
}

TEST_F(Ports, ListsComOneToNineWithWhatEachReaches) {
    std::string error;
    ASSERT_TRUE(Board().Register(2, &error)) << error;
    const Outcome o = RunCli({"ports"});
    EXPECT_EQ(o.code, 0) << o.err;
    std::size_t at = 0;
    for (int n = 1; n <= 9; ++n) {
        // The line break in front pins the name to the start of a line, and the two spaces behind
        // keep COM1 from matching COM10.
        const std::string com = "\nCOM" + std::to_string(n) + "  ";
        // The output gets a line break in front so that a name on its very first line is found
        // too.
        const std::size_t found = ("\n" + o.out).find(com, at);
        ASSERT_NE(found, std::string::npos) << com << o.out;
        // The next search starts behind this hit, so the names must come in rising order and not
        // merely be present.
        at = found + 1;
    }
    EXPECT_TRUE(Has(o.out, "COM2  " + runtime_.PortDir() + "/COM2 -> " + Board().SlavePath())) << o.out;
    // A number without a registered board stands for the system's serial port one lower: COM3 is
    // ttyS2.
    EXPECT_TRUE(Has(o.out, "COM3  /dev/ttyS2")) << o.out;
}

TEST_F(Ports, RegistrationIsLiveOrStale) {
    std::string error;
    ASSERT_TRUE(Board().Register(2, &error)) << error;
    // A board killed outright leaves its link behind: to a pty number that
    // may be reused, or to nothing.
    ASSERT_EQ(symlink(Board().SlavePath().c_str(), (runtime_.PortDir() + "/COM5").c_str()), 0);
    // A link may point to nothing, so this succeeds although no such pty is expected to exist.
    ASSERT_EQ(symlink("/dev/pts/99999", (runtime_.PortDir() + "/COM6").c_str()), 0);
    // COM2 and COM5 lead to the same pty, but only COM2 was made by Register. The tool must
    // therefore tell live from stale by more than the link's target.
    const Outcome o = RunCli({"ports", "COM2", "COM5", "COM6"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(Has(o.out, "COM2  " + runtime_.PortDir() + "/COM2 -> " + Board().SlavePath() +
                               "  [virtual board: live]\n    free: can be opened\n"))
        << o.out;
    for (const char* stale : {"COM5", "COM6"}) {
        const std::string block = o.out.substr(o.out.find(std::string(stale) + "  "));
        // Only the entry's first line is searched, so the label of another entry cannot satisfy
        // this.
        EXPECT_TRUE(Has(block.substr(0, block.find('\n')), "[virtual board: stale, the board is gone]")) << o.out;
        EXPECT_TRUE(Has(block, "is no longer running") && Has(block, "start pelidrome-board again")) << o.out;
    }
    // The stale entry is not followed: nothing reached the board through COM5.
    EXPECT_FALSE(Has(o.out, "COM5  " + runtime_.PortDir())) << o.out;
}

TEST_F(Ports, RelativeNameIsAUsageError) {
    // Neither a COM name nor an absolute path, so it is refused as an argument with status 1 and
    // not reported as a missing port.
    const Outcome o = RunCli({"ports", "ttyUSB0"});
    EXPECT_EQ(o.code, 1);
    EXPECT_TRUE(Has(o.err, "bad port \"ttyUSB0\"")) << o.err;
}

}  // namespace
}  // namespace clitest
