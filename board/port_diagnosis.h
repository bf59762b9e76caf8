#pragma once
// Why a port name does not open, in words a user can act on: what the name
// reaches, whether it exists, may be opened, is held by someone, and what to
// do about it. No UI; the dialog and the command-line tool both use it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/port_latency.h"
#include "board/wire/registration.h"

struct PortHolder {
    long pid = 0;
    std::string program;  // the process's command name
};

struct PortDiagnosis {
    std::string name;      // as chosen
    std::string resolved;  // what the name resolved to (the path opened)
    std::string device;    // the node behind it with links followed; "" if none
    bool exists = false;
    bool mayOpen = false;  // this user's rights allow read and write
    bool busy = false;
    std::vector<PortHolder> holders;  // as far as the system tells this user
    bool holdersKnown = true;         // false: the search ran out of time first
    Registration registration = Registration::None;
    int error = 0;                       // the system's error code, 0 when none
    std::string reason;                  // the system's words for it
    std::string fix;                     // what to do, "" when there is nothing to suggest
    std::vector<std::string> available;  // the ports that do exist, when this one does not
    PortLatency latency;                 // what its driver holds a reply for, where that shows
    std::string advice;                  // cause and fix in a sentence or two, for a message box
};

// What a platform's error code (PortLastError() of a failed open) comes to;
// the one sorting of codes that the diagnosis and the ports probe share.
enum class PortFailure {
    None,        // 0: it opened
    Missing,     // no such device
    NoAccess,    // this user's rights do not allow it
    Busy,        // another program has it
    NotSerial,   // a device, but no serial port
    NoHardware,  // a device node with nothing behind it (a legacy UART slot)
    Other,
};
PortFailure PortFailureOf(int error);

// Looks at the port behind name. openError is PortLastError() of a failed
// open (it decides the reason), or 0 to look without having tried. Holders
// are searched for only when the open said busy, and only for a moment.
PortDiagnosis DiagnosePort(std::string_view name, int openError = 0);

// What the ports command shows for one name; kind is the verdict, and the
// diagnosis carries its error (0 when nothing is in the way).
struct PortFacts {
    PortFailure kind = PortFailure::Other;
    PortDiagnosis diagnosis;
    bool tried = false;  // the verdict is a trial open's, not the system's lists'
};

// For a port the user names: a trial open, closed again at once, that leaves
// the line's settings alone so as not to disturb whoever else has the port.
PortFacts LookAtPort(std::string_view name);

// For the listing: only what the system tells without opening the port (an
// open raises DTR and RTS, and some devices reset on that), i.e. whether it
// exists, is a serial port with hardware behind it, may be opened by this
// user, and is locked by another program. What only an open shows (a holder
// that takes no lock, say) stays unknown: kind is then None.
PortFacts LookAtListedPort(std::string_view name);

// "minicom (pid 4242), ModemManager (pid 871)": the first most holders,
// then how many more there are.
std::string HoldersText(const std::vector<PortHolder>& holders, std::size_t most = SIZE_MAX);

// One line, no line break:
// Pelidrome: cannot open "COM1" (/dev/ttyUSB0): Permission denied; fix: ...
// followed by the latency and how to lower it, where the system shows one.
std::string FormatDiagnosisLine(const PortDiagnosis& diagnosis);

// The same without the program's name, for a tool that says its own.
std::string DiagnosisSentence(const PortDiagnosis& diagnosis);

// Writes the line where this platform's user or developer sees it: standard
// error on POSIX; the debugger output, and standard error if there is one,
// on Windows.
void WriteDiagnosticLine(const std::string& line);

// The system's words for an error number of PortLastError().
std::string SystemErrorReason(int error);

// A failed open explained on the diagnostic output; returns the diagnosis.
PortDiagnosis ReportOpenFailure(std::string_view name, int openError);
