/*
 * Points descriptor 2 at a temporary file while the callback runs, then restores it and returns
 * the file's text; flushing before and after keeps buffered output on its own side.
 */
#pragma once
// Standard error while run runs in this process, read back.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tests/support/file_text.h"

inline std::string StderrOf(const std::function<void()>& run) {
    std::fflush(stderr);
    char path[] = "/tmp/captured-stderr-XXXXXX";
    const int file = mkstemp(path);
    const int saved = dup(2);
    dup2(file, 2);
    run();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(file);
    const std::string text = ReadFile(path);
    unlink(path);
    return text;
}
