#pragma once
// A board reached over the network: "rfc2217://HOST:PORT" (Telnet Com Port
// Control, the line set by us) or "socket://HOST:PORT" (raw TCP, the line as
// the server has it). Same deadlines as a serial line: connecting, each
// reply and each write within PORT_TIMEOUT_MS.
#include "board/port/port_layer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct NetPortName {
    bool rfc2217 = true;
    std::string host;     // without the brackets of an IPv6 address
    std::string service;  // the port number
};

// nullopt for anything that is not one of the two URLs with a host and a
// port number from 1 to 65535.
std::optional<NetPortName> ParseNetPortName(std::string_view name);

// Why a network line failed, for the user.
enum class NetFailure {
    None,
    NotResolved,      // the host name has no address (or none in time)
    Refused,          // nothing listens there, or the server turned us away
    Unreachable,      // no route to the host
    TimedOut,         // no answer to the connection in time
    SettingsRefused,  // the server answered the line settings with others
    NotConfirmed,     // the server did not confirm the line settings in time
    Lost,             // the connection was closed or broken
    Busy,             // the server said another client has the board
    BoardUnplugged,   // the server said its board's line is unplugged
};

// Why the calling thread's last NetLine::Open failed.
NetFailure LastNetFailure();

struct DiscoveredPort;
// The user's mapped names from COM10 on, for the port list (COM1-COM9 are
// in it already), put before the ports found, whose names they take over.
void AddMappedNetPorts(std::vector<DiscoveredPort>& found);

struct PortDiagnosis;
// What DiagnosePort says of a network port; target is what name was found
// to stand for (the URL itself, or the one a COMn is mapped to).
PortDiagnosis DiagnoseNetPort(std::string_view name, const std::string& target, const NetPortName& net, int openError);
// Adds to a COMn's diagnosis that the names file was not read (problem,
// from NetPortTarget): the name may have been meant for a network port.
void NoteUnreadPortNames(PortDiagnosis& d, const std::string& problem);

class NetLine {
public:
    // Connects and, for RFC 2217, sets baudRate 8E1 without flow control.
    // nullptr with *why (and the platform's last error) on failure.
    static std::unique_ptr<NetLine> Open(const NetPortName& name, std::uint32_t baudRate, NetFailure* why);
    ~NetLine();
    NetLine(const NetLine&) = delete;
    NetLine& operator=(const NetLine&) = delete;

    // As PortWrite and PortRead: false when the connection fails (the
    // platform's last error then says a gone line).
    bool Write(const std::uint8_t* data, std::size_t size, std::size_t* written);
    bool Read(std::uint8_t* data, std::size_t size, std::size_t* received);
    // Drops what has arrived and, where the server confirms purges and the
    // line is out of step (a short read, bytes nobody read), what it still
    // holds and what is on its way: every byte before the confirmation is
    // stale.
    void DiscardInput();

    NetFailure Failure() const;
    // The socket's descriptor (POSIX) or SOCKET value, for identity only.
    std::intptr_t Descriptor() const;

private:
    NetLine();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
