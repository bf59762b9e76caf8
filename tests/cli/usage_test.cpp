// Bad arguments are usage errors that never reach the board; help is there
// on every level.
#include "res/line_speeds.h"
#include "tests/cli/board_fixture.h"
#include "tests/support/board_bytes.h"

namespace clitest {
namespace {

// A command line that must be refused, and a part of the message that says why.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    std::string errHas;
};

// gtest finds this overload through the type's namespace and prints the case by its name. Without
// it a failure would show the struct's raw bytes.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class Usage : public BoardFixture, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(Usage, IsExitOneWithNothingSent) {
    const UsageCase& c = GetParam();
    const Outcome o = Run(c.args);
    ASSERT_TRUE(o.exited);
    EXPECT_EQ(o.code, 1);
    EXPECT_NE(o.err.find(c.errHas), std::string::npos) << o.err;
    // Whatever the mistake, the message ends up pointing to the help.
    EXPECT_NE(o.err.find("Try 'pelidromectl --help'"), std::string::npos) << o.err;
    // The complaint belongs on standard error alone, so a script that reads the output never takes
    // it for data.
    EXPECT_EQ(o.out, "");
    // The arguments are checked before anything is sent, so even a command that is right up to its
    // last word leaves the board alone.
    EXPECT_TRUE(testsupport::ReceivedBytes(Board()).empty());
}

// Several cases sit on a border. "none" counts only by itself, so next to PO4 it is an unknown
// pin. 115200 is a number but not in the speed table, and 1e9 is a number but too large an
// interval. --interval=-1 ties the value to its option, while a bare -5 for lcd looks like an
// option and needs -- before it.
INSTANTIATE_TEST_SUITE_P(
    Cli, Usage,
    ::testing::Values(UsageCase{"NoCommand", {}, "no command"},
                      UsageCase{"UnknownCommand", {"blink"}, "unknown command \"blink\""},
                      UsageCase{"UnknownOption", {"temp", "--celsius"}, "unknown option \"--celsius\" for temp"},
                      UsageCase{"OptionOfAnotherCommand", {"temp", "--csv"}, "unknown option \"--csv\""},
                      UsageCase{"BadPin", {"outputs", "PO8"}, "unknown pin \"PO8\""},
                      UsageCase{"LedNameIsNoPin", {"outputs", "D1"}, "unknown pin \"D1\""},
                      UsageCase{"NoneWithPins", {"outputs", "none", "PO4"}, "unknown pin \"none\""},
                      UsageCase{"NoPins", {"outputs"}, "or none"},
                      UsageCase{"BadSpeed", {"--speed", "115200", "temp"}, "bad speed \"115200\""},
                      UsageCase{"SpeedMissing", {"temp", "--speed"}, "--speed needs"},
                      UsageCase{"BadPortName", {"--port", "ttyS0", "temp"}, "bad port \"ttyS0\""},
                      UsageCase{"ZeroInterval", {"watch", "--interval", "0"}, "bad interval \"0\""},
                      UsageCase{"NegativeInterval", {"watch", "--interval=-1"}, "bad interval \"-1\""},
                      UsageCase{"WordInterval", {"watch", "--interval", "1s"}, "bad interval \"1s\""},
                      UsageCase{"HugeInterval", {"watch", "--interval", "1e9"}, "bad interval"},
                      UsageCase{"ZeroCount", {"watch", "--count", "0"}, "bad count \"0\""},
                      UsageCase{"LcdWithoutLines", {"lcd"}, "lcd wants LINE1"},
                      UsageCase{"LcdThreeLines", {"lcd", "a", "b", "c"}, "lcd wants LINE1"},
                      UsageCase{"LcdDashWithALine", {"lcd", "-", "b"}, "standard input"},
                      UsageCase{"LcdLineBreak", {"lcd", "a\nb"}, "line break"},
                      UsageCase{"LcdDashOption", {"lcd", "-5"}, "put -- before"},
                      UsageCase{"TempOperand", {"temp", "now"}, "takes no operands"},
                      UsageCase{"HelpForNoCommand", {"help", "blink"}, "no help for \"blink\""}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A way to ask for help, and a phrase found in the text that must answer it.
struct HelpCase {
    const char* name;
    std::vector<std::string> args;
    std::string outHas;
};

void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

class Help : public BoardFixture, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(Help, IsPrintedWithTheExitCodesAndTouchesNoPort) {
    const HelpCase& c = GetParam();
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.code, 0) << o.err;
    // Help that was asked for is output and not an error: status 0, and nothing on standard error.
    EXPECT_EQ(o.err, "");
    // rfind from position 0 tests the beginning only, so no other text may come before the usage
    // line.
    EXPECT_EQ(o.out.rfind("Usage: pelidromectl", 0), 0u) << o.out;
    EXPECT_NE(o.out.find(c.outHas), std::string::npos) << o.out;
    // The list of exit codes is part of every help text, that of a single command included.
    EXPECT_NE(o.out.find("5  I/O error"), std::string::npos) << o.out;
    EXPECT_TRUE(testsupport::ReceivedBytes(Board()).empty());
}

// --help wins wherever it stands: "outputs PO9 --help" prints the help although PO9 alone would be
// a usage error. "help lcd" and "lcd --help" must lead to the same text.
INSTANTIATE_TEST_SUITE_P(
    Cli, Help,
    ::testing::Values(
        HelpCase{"Overview", {"--help"}, "Commands:"}, HelpCase{"Short", {"-h"}, "Commands:"},
        HelpCase{"HelpWord", {"help"}, "Commands:"}, HelpCase{"HelpHelp", {"help", "--help"}, "Commands:"},
        HelpCase{"Lcd", {"lcd", "--help"}, "cut to 40"}, HelpCase{"LcdWord", {"help", "lcd"}, "cut to 40"},
        HelpCase{"LcdWithLines", {"lcd", "a", "b", "--help"}, "cut to 40"},
        HelpCase{"Outputs", {"outputs", "--help"}, "outputs none"}, HelpCase{"Temp", {"temp", "--help"}, "--raw"},
        HelpCase{"Watch", {"watch", "--help"}, "--interval S"}, HelpCase{"Ports", {"ports", "--help"}, "how to fix it"},
        HelpCase{"BadArgumentsWithHelp", {"outputs", "PO9", "--help"}, "outputs none"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The help's prose and the bad-speed message say what the speed table holds.
TEST(CliSpeeds, HelpAndTheBadSpeedMessageNameTheTable) {
    const Outcome help = RunCli({"--help"});
    // The two spaces select the option's own row. In the usage line "--speed BPS" is followed by a
    // bracket.
    const std::size_t at = help.out.find("--speed BPS  ");
    ASSERT_NE(at, std::string::npos) << help.out;
    // Cut at the line's end, so a speed mentioned elsewhere in the help does not count.
    const std::string line = help.out.substr(at, help.out.find('\n', at) - at);
    // Relies on 1 not being in the speed table, so that the message listing the valid speeds
    // appears.
    const Outcome bad = RunCli({"--speed", "1", "temp"});
    // Walks the table itself, so a speed added there must turn up in both texts or this fails.
    for (const res::LineSpeed& s : res::kLineSpeeds) {
        EXPECT_NE(line.find(s.text), std::string::npos) << line;
        EXPECT_NE(bad.err.find(s.text), std::string::npos) << bad.err;
    }
    // The mark must stand directly behind the default speed and not just somewhere in the row.
    EXPECT_NE(line.find(std::string(res::kLineSpeeds[res::kDefaultSpeedIndex].text) + " (default)"), std::string::npos)
        << line;
    EXPECT_NE(help.out.find(std::string("(default ") + res::kDefaultPort + ")"), std::string::npos) << help.out;
}

TEST(CliVersion, NamesTheProgramAndItsVersion) {
    const Outcome o = RunCli({"--version"});
    EXPECT_EQ(o.code, 0);
    // Compared whole, so this text has to change together with the program's version.
    EXPECT_EQ(o.out, "pelidromectl 1.0.0.1\n");
}

}  // namespace
}  // namespace clitest
