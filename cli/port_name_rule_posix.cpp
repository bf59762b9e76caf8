#include "cli/port_name_rule.h"

#include "board/wire/com_name.h"
#include "res/translation.h"

bool PortNameAccepted(std::string_view name) {
    // Anything else would be opened relative to the working directory.
    return ComPortNumber(name) != 0 || (name.size() > 1 && name[0] == '/');
}

const char* PortNameRuleText() {
    return Tr("COMn (COM1-COM9, as the dialog lists them) or a device path such as /dev/ttyUSB0");
}

const char* PortNamesHelp() {
    return Tr("COMn is $XDG_RUNTIME_DIR/pelidrome/COMn where the virtual board registers itself\n"
              "(/tmp/pelidrome-UID/COMn without XDG_RUNTIME_DIR), else /dev/ttyS<n-1>.\n"
              "A name starting with / is a device path, such as /dev/ttyUSB0.\n");
}
