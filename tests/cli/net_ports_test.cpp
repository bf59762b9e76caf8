// Network ports from the command line: --port with a URL, the user's port
// names (ports map / unmap), and what each failure says.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "sim/net_server.h"
#include "sim/open_watch.h"
#include "tests/cli/board_fixture.h"
#include "tests/support/board_bytes.h"
#include "tests/support/file_text.h"
#include "tests/support/hostile_server.h"
#include "tests/support/ser2net_server.h"
#include "tests/support/temp_config_dir.h"

namespace clitest {
namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The board behind its own RFC 2217 server, and a configuration directory
// of the test's own for the port names.
class NetPorts : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        std::string error;
        server_ = sim::NetServer::Start(Board(), {{"127.0.0.1", "0"}, false, {}}, &error);
        ASSERT_NE(server_, nullptr) << error;
        ASSERT_TRUE(config_.Made());
    }
    std::string NamesFile() const { return config_.Path() + "/pelidrome/ports"; }

    std::unique_ptr<sim::NetServer> server_;
    testsupport::TempConfigDir config_;
};

TEST_F(NetPorts, AUrlIsAPort) {
    const Outcome o = RunCli({"--port", server_->Url(), "lcd", "AB", "C"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(testsupport::ReceivedBytes(Board()), LcdWire("AB", "C"));
}

TEST_F(NetPorts, AMappedNameOpensItsUrlUntilUnmapped) {
    const std::string url = server_->Url();
    Outcome o = RunCli({"ports", "map", "COM12", url});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(Has(ReadFile(NamesFile()), "COM12 " + url + "\n")) << ReadFile(NamesFile());

    o = RunCli({"--port", "COM12", "temp"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(testsupport::ReceivedBytes(Board()), kAdcWire);

    // Listed, it is not connected to: the server would open the board's pty.
    sim::OpenWatch watch;
    ASSERT_TRUE(watch.Watch(Board().SlavePath()));
    const std::string entry = "COM12  " + url + "  [network port, named in " + NamesFile() + "]\n    ";
    o = RunCli({"ports"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(Has(o.out, entry + "network port, not connected to list it\n")) << o.out;
    EXPECT_TRUE(watch.Read().empty()) << "the listing connected to COM12";
    o = RunCli({"ports", "COM12"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(Has(o.out, entry + "free: can be opened\n")) << o.out;
    EXPECT_FALSE(watch.Read().empty()) << "named, it is connected to";

    // Kept by hand as well: a comment and a line of another's survive.
    std::ofstream(NamesFile(), std::ios::app) << "# the lab\nCOM13 socket://[::1]:7001\n";
    o = RunCli({"ports", "unmap", "COM12"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(ReadFile(NamesFile()).find("COM12"), std::string::npos);
    EXPECT_TRUE(Has(ReadFile(NamesFile()), "# the lab\nCOM13 socket://[::1]:7001\n"));
    EXPECT_EQ(RunCli({"ports", "unmap", "COM12"}).code, 1);
    EXPECT_EQ(RunCli({"ports", "map", "COM12", "http://lab:80"}).code, 1);
    // A host that would put a line of its own into the file.
    EXPECT_EQ(RunCli({"ports", "map", "COM12", "rfc2217://a\nCOM1:7000"}).code, 1);
    EXPECT_EQ(ReadFile(NamesFile()).find("COM1:7000"), std::string::npos);
}

// What a new user does from the README: start the board with --listen, run
// the command it prints, and reach it by that name (as the dialog does).
TEST_F(NetPorts, TheListeningBoardPrintsTheCommandThatNamesIt) {
    std::string error;
    ASSERT_TRUE(Board().Register(2, &error)) << error;  // COM2 has a board: the name passes it over
    ChildProcess served(PELIDROME_BOARD_BINARY, {"--headless", "--listen", "127.0.0.1:0"},
                        ChildOptions{{"LANGUAGE"}, {{"LC_ALL", "C"}}, "", false});
    ASSERT_TRUE(served.WaitForOutput("press 接続 (Connect).", std::chrono::milliseconds(5000))) << served.Stderr();
    const std::string out = served.Stdout();
    const std::size_t at = out.find("\n  pelidromectl ports map ");
    ASSERT_NE(at, std::string::npos) << out;
    std::istringstream command(out.substr(at + 3, out.find('\n', at + 3) - at - 3));
    std::vector<std::string> args;
    for (std::string word; command >> word;) args.push_back(word);
    ASSERT_EQ(args.size(), 5u) << out;
    EXPECT_EQ(args[3], "COM3");
    EXPECT_TRUE(Has(out, "Virtual board on " + args[4] + " (")) << out;
    EXPECT_TRUE(Has(out, "then choose COM3 in the dialog")) << out;

    const Outcome mapped = RunCli(std::vector<std::string>(args.begin() + 1, args.end()));
    ASSERT_EQ(mapped.code, 0) << mapped.err;
    const Outcome lcd = RunCli({"--port", "COM3", "lcd", "by name", ""});
    EXPECT_EQ(lcd.code, 0) << lcd.err;
    EXPECT_TRUE(served.WaitForOutput("LCD: [by name", std::chrono::milliseconds(3000))) << served.Stdout();
}

TEST_F(NetPorts, EachFailureSaysWhatWentWrong) {
    // A server that takes the connection and never speaks.
    int silentPort = 0;
    const int silent = ListenOnLoopback(&silentPort);
    ASSERT_GE(silent, 0);
    const std::string refused = "rfc2217://127.0.0.1:" + std::to_string(FreeLoopbackPort());
    struct Case {
        std::string url;
        int code;
        std::string says;
    };
    const Case cases[] = {
        {refused, 2, "connection refused by 127.0.0.1:"},
        {"rfc2217://no-such-board.invalid:7000", 2, "the host name no-such-board.invalid was not resolved"},
        {"rfc2217://127.0.0.1:" + std::to_string(silentPort), 2, "the server did not confirm the line settings"},
    };
    for (const Case& c : cases) {
        const Outcome o = RunCli({"--port", c.url, "temp"});
        EXPECT_EQ(o.code, c.code) << c.url;
        EXPECT_TRUE(Has(o.err, c.says)) << o.err;
    }
    close(silent);

    Board().AddFault(sim::Fault::At(sim::Fault::Kind::HangUp, 10));
    const Outcome cut = RunCli({"--port", server_->Url(), "lcd", "cut off", "mid-update"});
    EXPECT_EQ(cut.code, 5) << cut.err;
}

// A names file that is a FIFO or a device is not opened to wait on or read
// without end: the tool goes on with the name as a serial port, and says why.
TEST_F(NetPorts, ANamesFileNotToTrustEndsTempAtOnceAndSaysWhy) {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(NamesFile()).parent_path());
    const struct {
        const char* what;
        bool fifo;
    } cases[] = {{"a FIFO", true}, {"a link to /dev/zero", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove(NamesFile(), ec);
        if (c.fifo)
            ASSERT_EQ(mkfifo(NamesFile().c_str(), 0600), 0);
        else
            fs::create_symlink("/dev/zero", NamesFile());
        const std::string why = NamesFile() + " is not a regular file";
        // COM12 is no device here (/dev/ttyS11): the open fails at once.
        Outcome o = CliProcess({"--port", "COM12", "temp"}).Wait(std::chrono::seconds(10));
        ASSERT_TRUE(o.exited);
        EXPECT_LT(o.took, std::chrono::seconds(1));
        EXPECT_EQ(o.code, 2);
        EXPECT_TRUE(Has(o.err, "the network port names are not read: " + why)) << o.err;

        o = CliProcess({"ports", "COM12"}).Wait(std::chrono::seconds(10));
        ASSERT_TRUE(o.exited);
        EXPECT_LT(o.took, std::chrono::seconds(1));
        EXPECT_TRUE(Has(o.out, "network port names not read: " + why + "\n")) << o.out;

        o = CliProcess({"ports", "map", "COM13", server_->Url()}).Wait(std::chrono::seconds(10));
        ASSERT_TRUE(o.exited);
        EXPECT_LT(o.took, std::chrono::seconds(1));
        EXPECT_EQ(o.code, 6);
        EXPECT_TRUE(Has(o.err, why)) << o.err;
    }
}

// Twenty writers at once each keep the others' names, and a reader meanwhile
// only ever sees a whole file.
TEST_F(NetPorts, ConcurrentMapsKeepEveryName) {
    constexpr int kWriters = 20;
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, torn{0};
    std::string tornText;
    std::thread reader([&] {
        const std::regex line("(#.*|COM[0-9]+ rfc2217://host[0-9]+:7000)");
        while (!done) {
            const std::string text = ReadFile(NamesFile());
            if (text.empty()) continue;
            ++reads;
            std::istringstream in(text);
            bool whole = text.back() == '\n';
            for (std::string l; whole && std::getline(in, l);) whole = std::regex_match(l, line);
            if (!whole && torn++ == 0) tornText = text;
        }
    });
    std::vector<std::unique_ptr<CliProcess>> writers;
    for (int i = 0; i < kWriters; ++i) {
        const std::string n = std::to_string(10 + i);
        writers.push_back(std::make_unique<CliProcess>(
            std::vector<std::string>{"ports", "map", "COM" + n, "rfc2217://host" + n + ":7000"}));
    }
    for (auto& w : writers) {
        const Outcome o = w->Wait();
        EXPECT_EQ(o.code, 0) << o.err;
    }
    done = true;
    reader.join();
    const std::string text = ReadFile(NamesFile());
    for (int i = 0; i < kWriters; ++i) {
        const std::string n = std::to_string(10 + i);
        EXPECT_TRUE(Has(text, "COM" + n + " rfc2217://host" + n + ":7000\n")) << "COM" << n << " lost:\n" << text;
    }
    EXPECT_EQ(torn, 0) << "of " << reads << " reads, e.g.:\n" << tornText;
    // Nothing of the writers' own is left beside the file.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(NamesFile()).parent_path()))
        EXPECT_TRUE(entry.path() == NamesFile() || entry.path() == NamesFile() + ".lock") << entry.path();
}

// A server whose stream never lets an exchange finish ends the tool at the
// reply time-out, as silence would, with the time-out's status and words.
class NetPortUnderFlood : public ::testing::TestWithParam<Hostility> {
protected:
    testsupport::TempConfigDir config_;
};

TEST_P(NetPortUnderFlood, TempEndsAtTheTimeout) {
    ASSERT_TRUE(config_.Made());
    HostileServer server(GetParam());
    ASSERT_TRUE(server.Listening());
    ASSERT_EQ(RunCli({"ports", "map", "COM12", server.Url()}).code, 0);
    const Outcome o = CliProcess({"--port", "COM12", "temp"}).Wait(std::chrono::seconds(15));
    ASSERT_TRUE(o.exited) << "still running after " << o.took.count() << " ms";
    // One reply awaited, and slack; a server that reads nothing holds our
    // write back for its own time-out first.
    const auto bound = std::chrono::milliseconds(GetParam() == Hostility::UnreadNegotiations ? 6500 : 4500);
    EXPECT_LT(o.took, bound);
    if (GetParam() == Hostility::DataBeforeConfirming) {
        EXPECT_EQ(o.code, 2) << o.err;
        EXPECT_TRUE(Has(o.err, "the server did not confirm the line settings")) << o.err;
    } else {
        EXPECT_EQ(o.code, 3) << o.err;
    }
    std::printf("measured: %s: status %d after %lld ms: %s", NameOf(GetParam()), o.code,
                static_cast<long long>(o.took.count()), o.err.c_str());
}

INSTANTIATE_TEST_SUITE_P(Servers, NetPortUnderFlood,
                         ::testing::Values(Hostility::DataBeforeConfirming, Hostility::DataAfterConfirming,
                                           Hostility::EndlessSubnegotiation, Hostility::EndlessNop,
                                           Hostility::UnreadNegotiations),
                         [](const auto& param) { return std::string(NameOf(param.param)); });

}  // namespace
}  // namespace clitest
