#pragma once
// The control line to wine_board_peer, the virtual board on the Linux side.
// Its TCP port on 127.0.0.1 comes in PELIDROME_WINE_PEER.
#include <optional>
#include <string>

namespace board_peer {

// Sends one request; the text after "ok", or nullopt (with *error) on
// "error ..." or a broken line.
std::optional<std::string> Ask(const std::string& request, std::string* error);

// The same inside a test: a failed request fails the test and gives "".
std::string Ask(const std::string& request);

}  // namespace board_peer
