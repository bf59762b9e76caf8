/*
 * Builds the text for help and --version out of constants that are only marked for translation
 * here and get translated when HelpText runs, so InitTranslations has to come first, as in main.
 * HelpText picks a constant by topic; WithFooter fills in its placeholders and appends what the
 * topics share: port names where asked for, the exit status and the platform's way to stop. Apart
 * from the placeholders, limits and defaults are typed out as plain text, so a change of a
 * command's behaviour has to be repeated here.
 */
#include "cli/help_text.h"

#include "board/network_ports.h"
#include "res/translation.h"
#include "cli/platform_text.h"
#include "cli/port_name_rule.h"
#include "cli/speed_text.h"
#include "res/line_speeds.h"
#include "res/version.h"

namespace {

// Repeats ExitCode's values 0 to 6 by hand. The status of a stopped command differs by platform
// and comes from StopHelpText, which WithFooter appends right after this list.
constexpr const char* kExitStatus =
    TrMark(
        "Exit status:\n"
        "  0  done\n"
        "  1  usage error\n"
        "  2  the port could not be opened\n"
        "  3  no reply, or an unexpected reply, from the board\n"
        "  4  the board rejected a byte\n"
        "  5  I/O error: the line is gone (adapter unplugged, board hung up)\n"
        "  6  standard output could not be written (full disk, closed output)\n");

// {1} and {2} are positions in WithFooter's value list, counted from 0. {1} is the same
// res::kDefaultPort that Request starts with, so the default shown is the default used.
constexpr const char* kOverview =
    TrMark(
        "Usage: pelidromectl [--port PORT] [--speed BPS] COMMAND [ARG]...\n"
        "       pelidromectl ports map COMn URL\n"
        "       pelidromectl ports unmap COMn\n"
        "Drives the Pelidrome I/O board over its serial port, as the dialog does.\n"
        "\n"
        "Commands:\n"
        "  lcd LINE1 [LINE2]      write the LCD's two lines (lcd - reads them from stdin)\n"
        "  outputs PIN...|none    light these pins' LEDs (PO4 PO5 PO6 PO7), others off\n"
        "  temp [--raw]           read the temperature once\n"
        "  watch [--interval S] [--count N] [--csv [--no-header]] [--reconnect]\n"
        "                         read the temperature again and again, with time stamps\n"
        "  ports [PORT]...        what each port name opens, and why one cannot be opened\n"
        "  ports map COMn URL     let COMn name a network port\n"
        "  ports unmap COMn       make COMn a serial port again\n"
        "  help [COMMAND]         show this text, or a command's\n"
        "\n"
        "Options (before or after the command):\n"
        "  --port PORT            COM1-COM9 (default {1}), a device, or a network port\n"
        "  --speed BPS            {2}\n"
        "  -h, --help             show help; after a command, that command's\n"
        "  --version              show the version\n"
        "\n");

// The 40, 16 and 4096 restate LCD_LINE_MAX, kLcdVisibleColumns and kLcdInputLimit and do not
// follow them. The cut counts bytes, not characters: 25 kanji are 50 bytes and keep the first 20,
// but with one ASCII letter in front only 19 kanji fit, 39 bytes in all, since half a character is
// not sent.
constexpr const char* kLcd =
    TrMark(
        "Usage: pelidromectl [--port PORT] [--speed BPS] lcd LINE1 [LINE2]\n"
        "       pelidromectl [--port PORT] [--speed BPS] lcd -\n"
        "Writes two lines to the board's LCD, exactly as the dialog's Apply button:\n"
        "display on with the cursor, LINE1, then the second line's address and LINE2\n"
        "(empty when not given). The board's LCD start, which begins every update,\n"
        "clears the display, so it shows just the two lines.\n"
        "\n"
        "The text is sent in the board's code page (932: ASCII and half-width katakana\n"
        "show as such). A character the code page lacks is sent as \"?\"; a line\n"
        "longer than 40 bytes is cut to 40, at the last whole character. A double-byte\n"
        "character (full-width letters, kanji) goes as its two bytes, which the LCD\n"
        "shows as two other characters, and the LCD keeps 40 characters a line but\n"
        "shows only the first 16. Each of these is a warning on standard error; the\n"
        "text is still sent and the exit status is still 0.\n"
        "With -, the first two lines of standard input (UTF-8) are the two lines,\n"
        "read before the port is opened (at most 4096 bytes); further input is not\n"
        "read (a warning says so). Put -- before a line that begins with -.\n"
        "\n");

// Each run sets all four pins with one byte made from Request::lit, so "outputs PO5" also switches
// PO4, PO6 and PO7 off; nothing is remembered from an earlier run.
constexpr const char* kOutputs =
    TrMark(
        "Usage: pelidromectl [--port PORT] [--speed BPS] outputs [PO4] [PO5] [PO6] [PO7]\n"
        "       pelidromectl [--port PORT] [--speed BPS] outputs none\n"
        "Lights the LEDs of the pins named and switches the others off: the board\n"
        "cannot report its outputs, so all four are always set, as the dialog's check\n"
        "boxes do. Pin names are not case-sensitive.\n"
        "\n");

// xgettext:no-c-format
constexpr const char* kTemp =
    TrMark(
        "Usage: pelidromectl [--port PORT] [--speed BPS] temp [--raw]\n"
        "Reads the thermistor once and prints the temperature in degrees Celsius the\n"
        "way the dialog shows it (\"%4.1f\", for instance \"25.0\" or \" 5.3\").\n"
        "\n"
        "  --raw     print the ADC sample (0-65535) instead\n"
        "\n");

// The sample row agrees with TemperatureFromAdc: 32768 is half of 65536, so 2.5 of 5 volts, which
// makes the thermistor equal to the 10000 ohm series resistor; the logarithm of the ratio is then
// 0 and the result 298 - 273 = 25.0. If the thermistor constants change, this row has to change
// too.
constexpr const char* kWatch =
    TrMark(
        "Usage: pelidromectl [--port PORT] [--speed BPS] watch [--interval S]\n"
        "                    [--count N] [--csv [--no-header]] [--reconnect]\n"
        "Reads the temperature every S seconds and prints one row per reading: the\n"
        "local time (ISO 8601, with milliseconds and the offset from UTC) and the\n"
        "temperature. A failed reading is a row with an empty value and a note on\n"
        "standard error, and the watch goes on; an I/O error (the line gone) ends it,\n"
        "unless --reconnect is given.\n"
        "Every row is written out whole as soon as it is read, and Ctrl-C ends the\n"
        "watch after the reading under way, so a file it writes is always complete.\n"
        "\n"
        "  --interval S   seconds from one reading to the next (default 1, as the\n"
        "                 dialog polls; fractions allowed)\n"
        "  --count N      stop after N readings (default: until Ctrl-C)\n"
        "  --csv          comma-separated: a header \"time,celsius,sample\", then\n"
        "                 rows such as 2026-01-31T08:00:00.000+01:00,25.0,32768;\n"
        "                 no header when standard output is a file that holds data\n"
        "                 already (appended to with >>)\n"
        "  --no-header    with --csv: never the header\n"
        "  --reconnect    when the line is gone (adapter unplugged), go on writing a\n"
        "                 row each interval with the reading empty while trying to\n"
        "                 open the port again, then read on\n"
        "\n"
        "The exit status is 0 when every reading succeeded, else that of the last\n"
        "failed reading; an I/O error ends the watch with 5 (without --reconnect),\n"
        "and a row that cannot be written (full disk, closed output) with 6.\n"
        "\n");

// {0} becomes the path from NetPortNamesFile() when the help is printed, so the user sees the file
// that applies on this machine.
constexpr const char* kPorts =
    TrMark(
        "Usage: pelidromectl ports [PORT]...\n"
        "For the ports named, or else COM1 to COM9 and every serial port found: what\n"
        "the name opens, whether it exists, whether you may open it (and if not, why\n"
        "and how to fix it) and whether another program holds it (and which, where\n"
        "the system tells). A port you name is opened for a moment to find out,\n"
        "without changing its line settings. The list of all ports opens none (an\n"
        "open raises DTR and RTS, which resets some devices) and connects to no\n"
        "network port: it says what the system tells without an open, so a port it\n"
        "calls free may still be in use; name the port to try it. --port and --speed\n"
        "are not used; the exit status is 0.\n"
        "\n"
        "Usage: pelidromectl ports map COMn URL\n"
        "       pelidromectl ports unmap COMn\n"
        "Lets COMn name a network port (URL rfc2217://HOST:PORT or socket://HOST:PORT)\n"
        "in the dialog and here, or makes it a serial port again. The names are kept\n"
        "in a file of lines \"COMn URL\", which may be edited by hand:\n"
        "  {0}\n"
        "Names from COM10 on are listed after COM9.\n"
        "\n");

// portNames adds the platform's naming rules, which HelpText asks for only with the overview and
// the ports topic.
std::string WithFooter(const char* text, bool portNames) {
    // The order of this list is a contract with the placeholders in the constants and in their
    // translations: 0 names file, 1 default port, 2 speeds. Add new values at the end.
    std::string out = TrFormat(text, {NetPortNamesFile(), res::kDefaultPort, SpeedChoices()});
    // Tr and PortNamesHelp both return plain C strings, which + cannot join, hence the
    // std::string. PortNamesHelp ends its own last line, so the extra newline leaves a blank one.
    if (portNames) out += std::string(Tr("Port names:\n")) + PortNamesHelp() + "\n";
    // Goes through Tr and not TrFormat, so a placeholder added to kExitStatus would not be filled
    // in.
    out += Tr(kExitStatus);
    out += StopHelpText();
    return out;
}

}  // namespace

// Topics match exactly, in lower case. Whatever matches none, such as "" or "help", falls through
// to the overview and is not an error.
std::string HelpText(std::string_view topic) {
    if (topic == "lcd") return WithFooter(kLcd, false);
    if (topic == "outputs") return WithFooter(kOutputs, false);
    if (topic == "temp") return WithFooter(kTemp, false);
    if (topic == "watch") return WithFooter(kWatch, false);
    if (topic == "ports") return WithFooter(kPorts, true);
    return WithFooter(kOverview, true) + Tr("\nMore on one command: pelidromectl help COMMAND (or COMMAND --help).\n");
}

// The pieces are joined at compile time as adjacent literals, so PELIDROME_VERSION_STRING must
// stay a macro for a quoted string.
std::string VersionText() { return "pelidromectl " PELIDROME_VERSION_STRING "\n"; }
