/*
 * Takes the port names file's path from the environment, an absolute XDG_CONFIG_HOME before HOME,
 * else returns empty.
 */
#include <cstdlib>

#include "board/network_ports.h"

std::string NetPortNamesFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return std::string(config) + "/pelidrome/ports";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/pelidrome/ports";
    return {};
}
