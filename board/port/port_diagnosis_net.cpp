// Why a network port did not open, in the same words on every platform.
#include "board/board_link.h"
#include "board/port/net_line.h"
#include "board/network_ports.h"
#include "board/port_diagnosis.h"
#include "res/translation.h"

namespace {

// The texts that DiagnoseNetPort copies into the diagnosis: reason and fix for the line, advice
// for the box.
struct Words {
    std::string reason, fix, advice;
};

// The reason and fix name the host whole (the diagnostic output); the
// advice, for the message box, by its shown form.
Words Explain(NetFailure why, const NetPortName& n) {
    // Writes host:service, with brackets around an IPv6 address so its colons stay apart from the
    // port's: ::1 and 4000 give [::1]:4000. The test looks at the full host, so the shown form
    // gets brackets whenever the full one does.
    const auto at = [&](const std::string& host) {
        return (n.host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + n.service;
    };
    const std::string where = at(n.host), shownHost = ShownHost(n.host), shownWhere = at(shownHost);
    switch (why) {
        // The lookup failed before a port came into play, so the host is named without it.
        case NetFailure::NotResolved:
            return {TrFormat("the host name {0} was not resolved", {n.host}),
                    Tr("check the name, or give the server's address"),
                    TrFormat("The host name {0} was not resolved. Check the name, or give the server's address.",
                             {shownHost})};
        case NetFailure::Refused:
            return {TrFormat("connection refused by {0}", {where}),
                    Tr("start the port server (ser2net, or pelidrome-board --listen) or check the port number"),
                    TrFormat("{0} refused the connection. Start the port server there, or check the port number.",
                             {shownWhere})};
        case NetFailure::Unreachable:
            return {TrFormat("no route to {0}", {where}), Tr("check the network and the address"),
                    TrFormat("There is no route to {0}. Check the network and the address.", {shownWhere})};
        case NetFailure::TimedOut:
            return {TrFormat("{0} did not answer the connection in time", {where}),
                    Tr("check that the server is running and no firewall is in the way"),
                    TrFormat("{0} did not answer. Check that the server is running and no firewall is in the way.",
                             {shownWhere})};
        case NetFailure::SettingsRefused:
            return {Tr("the server refused the line settings"),
                    Tr("let the port server's device take 8 data bits, even parity and 1 stop bit at the chosen speed"),
                    Tr("The port server refused the line settings (the chosen speed, 8 data bits, even parity, 1 stop "
                       "bit, no flow control).")};
        case NetFailure::NotConfirmed:
            return {Tr("the server did not confirm the line settings"),
                    Tr("for a raw TCP port use socket://; rfc2217:// needs an RFC 2217 server"),
                    Tr("The port server did not confirm the line settings. For a raw TCP port, use socket:// "
                       "instead of rfc2217://.")};
        // FailureOf also sends socket errors it does not list here, so the words about another
        // client say "may"; Busy below is definite.
        case NetFailure::Lost:
            return {Tr("the server closed the connection"),
                    Tr("another client may have the board; close it or wait until it is done"),
                    Tr("The port server closed the connection; another client may have the board.")};
        case NetFailure::Busy:
            return {Tr("another client has the board"), Tr("close the other client or wait until it is done"),
                    Tr("The port server turned the connection away: another client has the board.")};
        case NetFailure::BoardUnplugged:
            return {Tr("the board at the port server is unplugged"),
                    Tr("plug the board's line in at the server, then try again"),
                    Tr("The port server turned the connection away: its board's line is unplugged. Plug it in there "
                       "and try again.")};
        // Leaves the switch for the empty Words at the end. With no default label, a compiler can
        // warn when a new NetFailure has no case.
        case NetFailure::None: break;
    }
    return {};
}

}  // namespace

// Takes the error of an open that failed, or 0 when none was tried. With 0 it opens the line
// itself, so it can take as long as a connection attempt and briefly occupies the server.
PortDiagnosis DiagnoseNetPort(std::string_view name, const std::string& target, const NetPortName& net, int openError) {
    PortDiagnosis d;
    d.name = std::string(name);
    // Left empty for a name that is its own target, so DiagnosisSentence does not repeat it in
    // brackets.
    if (target != name) d.resolved = target;  // a name the user mapped
    // The error number is too coarse to explain from, since several failures share one code; the
    // kind comes from LastNetFailure.
    NetFailure why = openError != 0 ? LastNetFailure() : NetFailure::None;
    if (openError == 0) {
        // Looked at without an open: try one.
        if (NetLine::Open(net, 38400, &why)) why = NetFailure::None;
        // Read straight after the failed open, before another call can change the last error.
        if (why != NetFailure::None) openError = PortLastError();
    }
    d.exists = true;  // a device to list others for, where a name did not resolve, is not what is missing
    // A network port has no file mode to check, so permission is not in question.
    d.mayOpen = true;
    d.error = openError;
    // The open failed for a reason outside the network kinds, so the system's own text stands,
    // with no fix or advice.
    if (why == NetFailure::None && openError != 0) {
        d.reason = SystemErrorReason(openError);
        return d;
    }
    // For a port that opened, why is None and the three texts come back empty.
    const Words w = Explain(why, net);
    d.reason = w.reason;
    d.fix = w.fix;
    d.advice = w.advice;
    return d;
}

// Adds the problem to a diagnosis that is otherwise complete, since an unread names file may be
// why a name was taken for a local port. An empty problem changes nothing.
void NoteUnreadPortNames(PortDiagnosis& d, const std::string& problem) {
    if (problem.empty()) return;
    const std::string line = TrFormat("the network port names are not read: {0}", {problem});
    // In the line the note follows the existing fix; in the box it goes first.
    d.fix = d.fix.empty() ? line : d.fix + "; " + line;
    const std::string advice = TrFormat("The network port names are not read: {0}.", {problem});
    // TRANSLATORS: two sentences of a message box, one after the other.
    d.advice = d.advice.empty() ? advice : TrFormat("{0} {1}", {advice, d.advice});
}
