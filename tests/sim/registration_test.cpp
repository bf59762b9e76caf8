/*
 * Registers simulated boards under COM names and checks what that leaves in the port directory.
 * Each test gets its own runtime directory from the fixture, creates boards, and compares the
 * symbolic links there with the boards' pty paths. Most also plant entries or change the directory
 * first, to show which ones a board may replace, must pass over or must refuse. The name lookups
 * are run against the same directory, so an entry, its lock file and the state reported for it are
 * checked together.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "board/port/port_names_posix.h"
#include "sim/net_reach.h"
#include "sim/virtual_board.h"
#include "tests/sim/program_side.h"
#include "tests/support/temp_runtime_dir.h"

namespace {

using simtest::Bytes;

// Gives an empty string when the path is missing or is no link, so a comparison fails instead of
// the helper. The string is built from the returned length because readlink writes no terminating
// zero.
std::string LinkTarget(const std::string& path) {
    char buf[256];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

// Uses lstat, so a link whose target is gone still counts as existing; stat would follow it and
// report an unplugged or stale entry as absent.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// The fixture shares its name with a type at global scope, which is why the tests write
// ::Registration for the port states.
class Registration : public testing::Test {
protected:
    // EXPECT rather than ASSERT: ASSERT returns without a value and so compiles only in functions
    // returning void.
    std::unique_ptr<sim::VirtualBoard> NewBoard() {
        auto b = sim::VirtualBoard::Create();
        EXPECT_TRUE(b);
        return b;
    }
    std::string Entry(const std::string& com) const { return runtime.PortDir() + "/" + com; }

    // A fixture member outlives the boards, which are locals of the test body, so their
    // destructors still find the directory they have to tidy.
    testsupport::TempRuntimeDir runtime;
};

TEST_F(Registration, TakesTheFirstFreePortAndLeavesOnDestruction) {
    auto a = NewBoard();
    auto b = NewBoard();
    std::string error;
    // Port 0 means any: the lowest free number is taken, so the second board gets COM2.
    EXPECT_EQ(a->Register(0, &error), "COM1") << error;
    EXPECT_EQ(b->Register(0, &error), "COM2") << error;

    struct stat st {};
    ASSERT_EQ(lstat(runtime.PortDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(PortDirectoryTrusted(runtime.PortDir()));
    EXPECT_EQ(LinkTarget(Entry("COM1")), a->SlavePath());
    EXPECT_EQ(LinkTarget(Entry("COM2")), b->SlavePath());
    EXPECT_EQ(PortRegistrationState("COM1"), ::Registration::Live);

    // The program's own lookup finds the board, and it answers there.
    EXPECT_EQ(ResolvePortName("COM2"), Entry("COM2"));
    simtest::ProgramSide line(ResolvePortName("COM2"));
    ASSERT_TRUE(line.IsOpen());
    ASSERT_TRUE(line.Write({0xD5}));
    EXPECT_EQ(line.Read(1, std::chrono::milliseconds(1000)), Bytes{0xFA});

    // Destroying the board removes both its link and its lock file; COM2 stays, and the next board
    // gets the gap at COM1 rather than COM3.
    a.reset();
    EXPECT_FALSE(Exists(Entry("COM1")));
    EXPECT_FALSE(Exists(Entry("COM1.lock")));
    EXPECT_TRUE(Exists(Entry("COM2")));
    auto c = NewBoard();
    EXPECT_EQ(c->Register(0, &error), "COM1");  // free again
}

TEST_F(Registration, AskedPortMustBeFree) {
    auto a = NewBoard();
    auto b = NewBoard();
    std::string error;
    EXPECT_EQ(a->Register(3, &error), "COM3") << error;
    EXPECT_FALSE(b->Register(3, &error));
    EXPECT_NE(error.find("COM3"), std::string::npos) << error;
    EXPECT_EQ(LinkTarget(Entry("COM3")), a->SlavePath());
    b.reset();
    EXPECT_EQ(LinkTarget(Entry("COM3")), a->SlavePath());  // not removed by the loser
}

TEST_F(Registration, ReplacesStaleEntriesOnly) {
    // Made by hand, with the mode a board accepts, because the entries must be there before the
    // first registration.
    ASSERT_EQ(mkdir(runtime.PortDir().c_str(), 0700), 0);
    ASSERT_EQ(symlink("/dev/pts/nonexistent-999", Entry("COM1").c_str()), 0);
    std::ofstream(Entry("COM2")) << "not a link";
    ASSERT_EQ(symlink("/dev/null", Entry("COM3").c_str()), 0);  // live target
    auto unregistered = NewBoard();                             // a live pty no board has claimed
    ASSERT_EQ(symlink(unregistered->SlavePath().c_str(), Entry("COM4").c_str()), 0);
    ASSERT_EQ(symlink("/dev/pts/nonexistent-998", Entry("COM5").c_str()), 0);

    auto a = NewBoard();
    auto b = NewBoard();
    auto c = NewBoard();
    std::string error;
    EXPECT_EQ(a->Register(0, &error), "COM1") << error;
    EXPECT_EQ(LinkTarget(Entry("COM1")), a->SlavePath());
    // COM2 is a regular file and COM3 leads to something that exists, so both are passed over.
    // COM4 is replaced although its pty is live, since no board has registered it.
    EXPECT_EQ(b->Register(0, &error), "COM4") << error;
    EXPECT_EQ(LinkTarget(Entry("COM4")), b->SlavePath());
    EXPECT_EQ(c->Register(5, &error), "COM5") << error;
    EXPECT_FALSE(c->Register(3, &error));
    EXPECT_EQ(LinkTarget(Entry("COM3")), "/dev/null");
    EXPECT_FALSE(Exists(Entry("COM5")));  // re-registering left COM5
}

// Unplugged, a board keeps its name as a pulled adapter does: taken, leading
// nowhere, and its own again at Plug in.
TEST_F(Registration, AnUnpluggedBoardKeepsItsNameLeadingNowhere) {
    auto a = NewBoard();
    std::string error;
    ASSERT_EQ(a->Register(0, &error), "COM1") << error;
    // Hanging up redirects the link instead of removing it, so the number stays taken: below, b is
    // refused COM1 and gets COM2 when any port will do.
    a->HangUp();
    EXPECT_EQ(PortRegistrationState("COM1"), ::Registration::Unplugged);
    EXPECT_EQ(LinkTarget(Entry("COM1")), kUnpluggedTarget);
    EXPECT_TRUE(RoutePort("COM1").LeadsNowhere());

    auto b = NewBoard();
    EXPECT_FALSE(b->Register(1, &error));
    EXPECT_EQ(b->Register(0, &error), "COM2") << error;

    ASSERT_TRUE(a->PlugIn(&error)) << error;
    EXPECT_EQ(PortRegistrationState("COM1"), ::Registration::Live);
    EXPECT_EQ(LinkTarget(Entry("COM1")), a->SlavePath());
    simtest::ProgramSide line(ResolvePortName("COM1"));
    ASSERT_TRUE(line.Write({0xD5}));
    EXPECT_EQ(line.Read(1, std::chrono::milliseconds(1000)), Bytes{0xFA});

    // Destroyed while unplugged, the board must still remove its link and lock, or COM1 would stay
    // taken with no owner.
    a->HangUp();
    a.reset();
    EXPECT_FALSE(Exists(Entry("COM1")));
    EXPECT_FALSE(Exists(Entry("COM1.lock")));
}

// A network board is named for the dialog with a COMn that hides nothing:
// no board (live, unplugged or gone) and no adapter of the user's there.
TEST_F(Registration, ANetworkBoardIsNamedWithTheFirstComThatHidesNothing) {
    const std::string url = "rfc2217://127.0.0.1:7000";
    EXPECT_EQ(sim::HowToReach(url).name, "COM2") << "no port directory yet";
    auto a = NewBoard();
    auto b = NewBoard();
    std::string error;
    ASSERT_EQ(a->Register(2, &error), "COM2") << error;
    ASSERT_EQ(b->Register(3, &error), "COM3") << error;
    b->HangUp();
    ASSERT_EQ(symlink("/dev/pts/nonexistent-999", Entry("COM4").c_str()), 0);
    ASSERT_EQ(symlink("/dev/serial/by-id/usb-unplugged-if00-port0", Entry("COM5").c_str()), 0);
    // COM2 is live, COM3 unplugged, and COM4 and COM5 are links to nothing. Even dangling links
    // count as taken here, unlike in Register, so the first name left is COM6.
    const sim::NetReach reach = sim::HowToReach(url);
    EXPECT_EQ(reach.name, "COM6");
    EXPECT_EQ(reach.command, "pelidromectl ports map COM6 " + url);
    // With COM6 to COM9 filled as well, the search does not go on to COM10 but falls back to COM2.
    for (const char* com : {"COM6", "COM7", "COM8", "COM9"})
        ASSERT_EQ(symlink("/dev/null", Entry(com).c_str()), 0);
    EXPECT_EQ(sim::HowToReach(url).name, "COM2") << "every one taken";
}

TEST_F(Registration, RefusesAnUntrustedDirectory) {
    ASSERT_EQ(mkdir(runtime.PortDir().c_str(), 0755), 0);
    // mkdir's mode is cut by the umask: under 077 the directory would come out as 0700 and be
    // accepted. chmod sets 0755 whatever the umask.
    ASSERT_EQ(chmod(runtime.PortDir().c_str(), 0755), 0);
    auto a = NewBoard();
    std::string error;
    EXPECT_FALSE(a->Register(0, &error));
    EXPECT_NE(error.find(runtime.PortDir()), std::string::npos) << error;
    EXPECT_FALSE(Exists(Entry("COM1")));
}

TEST_F(Registration, RefusesADirectoryThatIsALink) {
    // The target has the accepted mode 0700, so the link itself is the only ground for refusal.
    ASSERT_EQ(mkdir((runtime.Path() + "/elsewhere").c_str(), 0700), 0);
    ASSERT_EQ(symlink((runtime.Path() + "/elsewhere").c_str(), runtime.PortDir().c_str()), 0);
    auto a = NewBoard();
    std::string error;
    EXPECT_FALSE(a->Register(0, &error));
    EXPECT_FALSE(Exists(runtime.Path() + "/elsewhere/COM1"));
}

TEST_F(Registration, LeavesAnEntryItNoLongerOwns) {
    auto a = NewBoard();
    std::string error;
    ASSERT_EQ(a->Register(0, &error), "COM1");
    // Swaps the entry behind the board's back. From here on neither HangUp, PlugIn nor the
    // destructor may touch COM1, because the link is no longer the one the board made.
    ASSERT_EQ(unlink(Entry("COM1").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", Entry("COM1").c_str()), 0);
    a->HangUp();  // the unplugged board does not take it back
    EXPECT_EQ(LinkTarget(Entry("COM1")), "/dev/null");
    EXPECT_FALSE(a->PlugIn(&error));
    EXPECT_NE(error.find("COM1 is no longer this board's"), std::string::npos) << error;
    EXPECT_EQ(LinkTarget(Entry("COM1")), "/dev/null");
    EXPECT_FALSE(Exists(Entry("COM1.lock")));
    a.reset();
    EXPECT_EQ(LinkTarget(Entry("COM1")), "/dev/null");
}

// Something that is not a lock file where COMn.lock belongs: the board moves
// on to the next COMn, leaves it in place, and names it when COMn was asked for.
TEST_F(Registration, PassesOverALockPathThatIsNoLockFile) {
    ASSERT_EQ(mkdir(runtime.PortDir().c_str(), 0700), 0);
    struct Case {
        const char* com;
        // The words the error must use for what it found at the lock path.
        const char* what;
    };
    const Case cases[] = {{"COM1", "a symbolic link"}, {"COM2", "a directory"}, {"COM3", "a FIFO"}};
    ASSERT_EQ(symlink("/dev/null", Entry("COM1.lock").c_str()), 0);
    ASSERT_EQ(mkdir(Entry("COM2.lock").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(Entry("COM3.lock").c_str(), 0600), 0);

    auto a = NewBoard();
    std::string error;
    EXPECT_EQ(a->Register(0, &error), "COM4") << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.com);
        EXPECT_TRUE(Exists(Entry(std::string(c.com) + ".lock")));
        EXPECT_FALSE(Exists(Entry(c.com)));
        auto b = NewBoard();
        // Takes the number from the fourth character, so "COM2" gives 2; this holds for
        // single-digit ports only. Asking for the port by number makes Register fail with a reason
        // instead of moving on.
        EXPECT_FALSE(b->Register(c.com[3] - '0', &error));
        EXPECT_NE(error.find(Entry(std::string(c.com) + ".lock") + " is " + c.what), std::string::npos) << error;
    }
}

}  // namespace
