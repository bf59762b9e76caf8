/*
 * Holds the Windows rule for port names and its wording: a name passes on its prefix or as a
 * network port URL, without a look at whether the port exists.
 */
#include "cli/port_name_rule.h"
#include "board/network_ports.h"
#include "res/translation.h"

bool PortNameAccepted(std::string_view name) {
    // COMn as the dialog lists it, or a device name such as \\.\COM12.
    const bool com = name.size() >= 4 && (name.substr(0, 3) == "COM" || name.substr(0, 3) == "com");
    // Unescaped, the literal is four characters, hence substr(0, 4). A shorter or empty name
    // yields a shorter piece, which compares unequal instead of throwing.
    return com || name.substr(0, 4) == "\\\\.\\" || IsNetworkPortUrl(name);
}

const char* PortNameRuleText() {
    return Tr("COMn (COM1-COM9, as the dialog lists them), a device name such as \\\\.\\COM12, "
              "or a network port rfc2217://HOST:PORT or socket://HOST:PORT");
}

const char* PortNamesHelp() {
    return Tr("COMn is opened as the system names it, from COM10 on as \\\\.\\COMn (the\n"
              "tool does that itself).\n"
              "rfc2217://HOST:PORT is a board behind an RFC 2217 port server (ser2net,\n"
              "pelidrome-board --listen), which sets the line; socket://HOST:PORT a raw TCP\n"
              "port, the line as the server set it. HOST is a name, an IPv4 address or an\n"
              "IPv6 address in brackets.\n");
}
