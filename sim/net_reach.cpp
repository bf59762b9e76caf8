/*
 * Builds the mapping command for a served URL and the text that shows it, taking the port name
 * from the port directory.
 */
#include "sim/net_reach.h"

#include "board/wire/port_directory.h"
#include "res/translation.h"

namespace sim {

NetReach HowToReach(const std::string& url) {
    std::string name = "COM2";
    for (int n = 2; n <= 9; ++n) {
        const std::string com = "COM" + std::to_string(n);
        // Any state but None counts as taken: with COM2 taken and COM3 not, the result is COM3.
        if (PortRegistrationState(com) == Registration::None) {
            name = com;
            break;
        }
    }
    return {name, "pelidromectl ports map " + name + " " + url};
}

std::string ReachText(const NetReach& reach) {
    return TrFormat("The Pelidrome dialog reaches it by a COMn name. Give it one:\n  {0}\nthen choose {1} in the "
                    "dialog and press 接続 (Connect).",
                    {reach.command, reach.name});
}

}  // namespace sim
