/*
 * Decides by form alone which port names are taken on POSIX and supplies the translated wording of
 * that rule, so a change to the test needs the same change in both texts.
 */
#include "cli/port_name_rule.h"

#include "board/network_ports.h"
#include "board/wire/com_name.h"
#include "res/translation.h"

// A 0 from ComPortNumber counts as no COM name. The size test refuses a lone / and keeps name[0]
// from being read on an empty name.
bool PortNameAccepted(std::string_view name) {
    // Anything else would be opened relative to the working directory.
    return ComPortNumber(name) != 0 || (name.size() > 1 && name[0] == '/') || IsNetworkPortUrl(name);
}

const char* PortNameRuleText() {
    return Tr("COMn (COM1-COM9, as the dialog lists them), a device path such as /dev/ttyUSB0, "
              "or a network port rfc2217://HOST:PORT or socket://HOST:PORT");
}

const char* PortNamesHelp() {
    // The fallback counts from zero: COM1 goes to /dev/ttyS0.
    return Tr("COMn is $XDG_RUNTIME_DIR/pelidrome/COMn where the virtual board registers itself\n"
              "(/tmp/pelidrome-UID/COMn without XDG_RUNTIME_DIR), else /dev/ttyS<n-1>.\n"
              "ports tells whether a virtual board registered there is live or stale.\n"
              "A name starting with / is a device path, such as /dev/ttyUSB0.\n"
              "rfc2217://HOST:PORT is a board behind an RFC 2217 port server (ser2net,\n"
              "pelidrome-board --listen), which sets the line; socket://HOST:PORT a raw TCP\n"
              "port, the line as the server set it. HOST is a name, an IPv4 address or an\n"
              "IPv6 address in brackets.\n");
}
