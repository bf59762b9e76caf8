#include "cli/port_name_rule.h"
#include "res/translation.h"

bool PortNameAccepted(std::string_view name) {
    // COMn as the dialog lists it, or a device name such as \\.\COM12.
    const bool com = name.size() >= 4 && (name.substr(0, 3) == "COM" || name.substr(0, 3) == "com");
    return com || name.substr(0, 4) == "\\\\.\\";
}

const char* PortNameRuleText() {
    return Tr("COMn (COM1-COM9, as the dialog lists them) or a device name such as \\\\.\\COM12");
}

const char* PortNamesHelp() {
    return Tr("COMn is opened as the system names it; ports from COM10 on need the\n"
              "device form \\\\.\\COM10.\n");
}
