// Network ports from the command line: --port with a URL, the user's port
// names (ports map / unmap), and what each failure says.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "sim/net_server.h"
#include "sim/open_watch.h"
#include "tests/cli/board_fixture.h"
#include "tests/support/board_bytes.h"
#include "tests/support/file_text.h"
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

}  // namespace
}  // namespace clitest
