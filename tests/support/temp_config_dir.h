#pragma once
// A private XDG_CONFIG_HOME while the object lives, so the user's own
// network port names are neither read nor changed.
#include <string>

#include "tests/support/temp_runtime_dir.h"

namespace testsupport {

class TempConfigDir : public TempEnvDir {
public:
    explicit TempConfigDir(const std::string& prefix = "pelidrome-config") : TempEnvDir("XDG_CONFIG_HOME", prefix) {}
};

}  // namespace testsupport
