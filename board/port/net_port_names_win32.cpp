/*
 * Builds the port names file's path under APPDATA, or returns empty without it.
 */
#include <cstdlib>

#include "board/network_ports.h"

std::string NetPortNamesFile() {
    const char* appData = std::getenv("APPDATA");
    if (appData != nullptr && appData[0] != '\0') return std::string(appData) + "\\Pelidrome\\ports.txt";
    return {};
}
