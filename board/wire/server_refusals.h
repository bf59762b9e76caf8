#pragma once
// The words pelidrome-board --listen turns a client away with before it
// closes the connection, so that the client can tell the user why.
#include <string_view>

namespace refusal {

inline constexpr std::string_view kBusy = "pelidrome-board: another client has the board; one at a time\r\n";
inline constexpr std::string_view kUnplugged =
    "pelidrome-board: the board's line is unplugged; plug it in and connect again\r\n";

}  // namespace refusal
