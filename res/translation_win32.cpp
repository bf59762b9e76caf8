// Windows stays English for now: no catalogue is looked up.
#include "res/translation.h"

void InitTranslations(const std::string&) {}

const char* Tr(const char* msgid) { return msgid; }
