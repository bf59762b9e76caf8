/*
 * Turns the argument list into a Request, or into an error text and no Request. ParseCommandLine
 * walks the arguments once: the first word that is not an option picks the command, later ones are
 * collected as operands, and options fill the request as they are met. CheckOperands runs after
 * that walk and also fills in the help topic and the lit pins. A --version, or a --help with no
 * command or with one other than help, returns before that check, so lcd --help needs no operands.
 * The error pointer is written without a null test, so callers must pass a valid one.
 */
#include "cli/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "cli/port_name_rule.h"
#include "cli/speed_text.h"
#include "board/network_ports.h"
#include "board/wire/com_name.h"
#include "res/translation.h"

namespace {

struct CommandWord {
    const char* name;
    Command command;
};

// Words are matched exactly, case included. Command::Version has no entry, as only the --version
// option selects it, so CommandName handles it apart.
constexpr CommandWord kCommands[] = {
    {"help", Command::Help}, {"lcd", Command::Lcd},     {"outputs", Command::Outputs},
    {"temp", Command::Temp}, {"watch", Command::Watch}, {"ports", Command::Ports},
};

// In seconds, and itself allowed. The error text for --interval spells out the same number, so the
// two must change together.
constexpr double kLongestInterval = 86400.0;

std::optional<Command> FindCommand(std::string_view word) {
    for (const auto& c : kCommands)
        if (word == c.name) return c.command;
    return std::nullopt;
}

// Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on "x" + std::string.
std::string Quoted(std::string_view text) {
    std::string quoted(1, '"');
    quoted.append(text).push_back('"');
    return quoted;
}

std::optional<double> ParseInterval(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // Each test catches something different: *end a tail as in 5s, errno a value out of range such
    // as 1e999, isfinite the words inf and nan, which strtod accepts. The decimal separator
    // follows the current C locale.
    if (*end != '\0' || errno != 0 || !std::isfinite(v) || v <= 0 || v > kLongestInterval) return std::nullopt;
    return v;
}

std::optional<long> ParseCount(const std::string& text) {
    // strtol would skip leading blanks and take a sign, so the first character must be a digit: +5
    // and -5 both stop here.
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || v < 1) return std::nullopt;
    return v;
}

// "PO4" … "PO7", any case: the pin's index 0 … 3.
int PinIndex(std::string_view word) {
    if (word.size() != 3) return -1;
    const bool po = (word[0] == 'P' || word[0] == 'p') && (word[1] == 'O' || word[1] == 'o');
    if (!po || word[2] < '4' || word[2] > '7') return -1;
    // PO6 gives '6' - '4' = 2.
    return word[2] - '4';
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Checks the operands of the command and fills what they say.
bool CheckOperands(Request& r, std::string* error) {
    const auto& ops = r.operands;
    switch (r.command) {
        case Command::Help:
            if (ops.size() > 1) {
                *error = Tr("help takes at most one command name");
                return false;
            }
            if (!ops.empty()) {
                const auto c = FindCommand(ops[0]);
                // The table also holds help itself, hence the second test: help help is refused
                // like an unknown word.
                if (!c || *c == Command::Help) {
                    *error = TrFormat("no help for {0}: not a command", {Quoted(ops[0])});
                    return false;
                }
                r.helpTopic = ops[0];
            }
            return true;
        case Command::Version: return true;
        case Command::Lcd:
            if (ops.empty() || ops.size() > 2) {
                *error = Tr("lcd wants LINE1 [LINE2], or - to read both lines from standard input");
                return false;
            }
            if (ops.size() == 2 && (ops[0] == "-" || ops[1] == "-")) {
                *error = Tr("lcd - reads both lines from standard input and takes no other line");
                return false;
            }
            for (const auto& line : ops) {
                if (HasLineBreak(line)) {
                    *error = Tr("an LCD line cannot hold a line break: give the lines as two arguments");
                    return false;
                }
            }
            return true;
        case Command::Outputs:
            if (ops.empty()) {
                *error = Tr("outputs wants the pins to light (PO4 PO5 PO6 PO7), or none");
                return false;
            }
            // Counts only when alone and in lower case, and leaves r.lit untouched. In none PO4
            // the word reaches PinIndex and is reported as an unknown pin.
            if (ops.size() == 1 && ops[0] == "none") return true;
            for (const auto& word : ops) {
                const int pin = PinIndex(word);
                if (pin < 0) {
                    *error = TrFormat("unknown pin {0}: the pins are PO4, PO5, PO6 and PO7 (or none alone)", {Quoted(word)});
                    return false;
                }
                // Naming a pin twice sets the same flag again, so PO4 PO4 equals PO4.
                r.lit[static_cast<std::size_t>(pin)] = true;
            }
            return true;
        case Command::Ports:
            if (!ops.empty() && (ops[0] == "map" || ops[0] == "unmap")) {
                const bool map = ops[0] == "map";
                // The counts include the subcommand word: map COM3 URL makes three operands, unmap
                // COM3 two.
                if (ops.size() != (map ? 3u : 2u) || ComPortNumber(ops[1]) == 0) {
                    *error = map ? Tr("ports map wants COMn and a URL, rfc2217://HOST:PORT or socket://HOST:PORT")
                                 : Tr("ports unmap wants one COMn");
                    return false;
                }
                if (map && !IsNetworkPortUrl(ops[2])) {
                    *error = TrFormat("bad URL {0}: ports map wants rfc2217://HOST:PORT or socket://HOST:PORT "
                                      "(an IPv6 HOST in brackets, PORT from 1 to 65535)",
                                      {Quoted(ops[2])});
                    return false;
                }
                return true;
            }
            // Without map or unmap in front, every operand is a port name; ports alone passes with
            // none.
            for (const auto& name : ops) {
                if (!PortNameAccepted(name)) {
                    *error = TrFormat("bad port {0}: ports wants {1}", {Quoted(name), PortNameRuleText()});
                    return false;
                }
            }
            return true;
        case Command::Temp:
        case Command::Watch:
            if (!ops.empty()) {
                *error = TrFormat("{0} takes no operands, not {1}", {CommandName(r.command), Quoted(ops[0])});
                return false;
            }
            return true;
    }
    // Each case above returns, so only a Command value without a case gets here, and its operands
    // go unchecked.
    return true;
}

}  // namespace

const char* CommandName(Command command) {
    if (command == Command::Version) return "--version";
    for (const auto& c : kCommands)
        if (c.command == command) return c.name;
    return "?";
}

std::optional<Request> ParseCommandLine(const std::vector<std::string>& args, std::string* error) {
    Request r;
    std::optional<Command> command;
    bool wantHelp = false, wantVersion = false, endOfOptions = false;
    auto fail = [&](std::string problem) -> std::optional<Request> {
        *error = std::move(problem);
        return std::nullopt;
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The size test makes a lone - an operand, which lcd needs for standard input. After --
        // every argument is an operand or the command word, whatever it begins with.
        const bool option = !endOfOptions && arg.size() > 1 && arg[0] == '-';
        if (!option) {
            // The command may still come after --, as in -- lcd text.
            if (command)
                r.operands.push_back(arg);
            else if (const auto c = FindCommand(arg))
                command = c;
            else
                return fail(TrFormat("unknown command {0}", {Quoted(arg)}));
            continue;
        }
        if (arg == "--") {
            endOfOptions = true;
            continue;
        }
        // Splits at the first =, so --port=a=b has the value a=b. Without one, eq is npos and
        // substr returns the whole argument.
        const std::size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const bool inlineValue = eq != std::string::npos;
        // Without an inline value this consumes the next argument by advancing i, even one that
        // begins with a dash, so it may be called only once per option and after the name has
        // matched. An inline value may be empty, as in --port=, and still returns true.
        auto value = [&](std::string* out) {
            if (inlineValue) {
                *out = arg.substr(eq + 1);
                return true;
            }
            if (i + 1 >= args.size()) return false;
            *out = args[++i];
            return true;
        };
        // A flag written with a value, such as --csv=1, fails this test and ends in the
        // unknown-option branch.
        auto flag = [&]() { return !inlineValue; };
        // Options of one command are taken only after its word.
        auto onlyFor = [&](Command c) { return command == c; };
        std::string v;

        if ((name == "--help" || name == "-h") && flag()) {
            wantHelp = true;
        } else if (name == "--version" && flag()) {
            wantVersion = true;
        } else if (name == "--port") {
            if (!value(&v) || v.empty()) return fail(Tr("--port needs a port name"));
            if (!PortNameAccepted(v)) return fail(TrFormat("bad port {0}: --port wants {1}", {Quoted(v), PortNameRuleText()}));
            // A repeated option overwrites the earlier value, so the last one counts.
            r.port = v;
        } else if (name == "--speed") {
            if (!value(&v)) return fail(Tr("--speed needs a speed"));
            const auto speed = res::BitsPerSecondNamed(v);
            if (!speed) return fail(TrFormat("bad speed {0}: the speeds are {1}", {Quoted(v), SpeedList()}));
            r.speed = *speed;
        } else if (name == "--raw" && flag() && onlyFor(Command::Temp)) {
            r.raw = true;
        } else if (name == "--csv" && flag() && onlyFor(Command::Watch)) {
            r.csv = true;
        } else if (name == "--reconnect" && flag() && onlyFor(Command::Watch)) {
            r.reconnect = true;
        } else if (name == "--no-header" && flag() && onlyFor(Command::Watch)) {
            r.header = false;
        } else if (name == "--interval" && onlyFor(Command::Watch)) {
            if (!value(&v)) return fail(Tr("--interval needs a number of seconds"));
            const auto interval = ParseInterval(v);
            if (!interval)
                return fail(TrFormat("bad interval {0}: --interval wants seconds, more than 0 and at most 86400", {Quoted(v)}));
            r.interval = *interval;
        } else if (name == "--count" && onlyFor(Command::Watch)) {
            if (!value(&v)) return fail(Tr("--count needs a number of readings"));
            const auto count = ParseCount(v);
            if (!count) return fail(TrFormat("bad count {0}: --count wants a whole number from 1", {Quoted(v)}));
            r.count = *count;
        } else {
            // Known options land here too when they come before their command or with another one:
            // --csv watch fails, while watch --csv is accepted.
            std::string problem = command ? TrFormat("unknown option {0} for {1}", {Quoted(arg), CommandName(*command)})
                                          : TrFormat("unknown option {0}", {Quoted(arg)});
            // A display line such as -5 is taken for an option; lcd -- -5 sends it as text.
            if (command == Command::Lcd) problem += Tr(" (put -- before a line that begins with -)");
            return fail(problem);
        }
    }

    // Help wins when --version is given as well. A bad option or an unknown command word has
    // already failed in the loop, even with --help present.
    if (wantHelp) {
        // "lcd --help" is "help lcd"; "help --help" and "--help" the overview.
        r.command = Command::Help;
        // Operands collected so far are not checked here, so lcd a b c --help still gives the help
        // for lcd.
        if (command && *command != Command::Help) {
            r.helpTopic = CommandName(*command);
            return r;
        }
        // With help as the command the flag adds nothing, and control goes on to CheckOperands:
        // help temp --help keeps temp as its topic.
        if (!command) return r;
    } else if (wantVersion) {
        r.command = Command::Version;
        return r;
    } else if (!command) {
        return fail(Tr("no command given"));
    } else {
        r.command = *command;
    }
    // Must come last, as it reads r.command and the complete operand list.
    if (!CheckOperands(r, error)) return std::nullopt;
    return r;
}
