#include "cli/standard_output.h"

#include <sys/stat.h>

#include <cstdio>

Written WriteStandardOutput(std::string_view text) {
    // The console's Ctrl-C handler runs on its own thread: a write is not cut short.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        return Written::Failed;
    return Written::Done;
}

bool StandardOutputHoldsData() {
    struct _stat64 st {};
    return _fstat64(_fileno(stdout), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG && st.st_size > 0;
}

void GuardStandardDescriptors() {}
