/*
 * Sends text out on Windows: the stream is flushed, WriteConsoleText is tried on its handle, and
 * fwrite takes over when that returns false.
 */
#include "cli/standard_output.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>

#include "res/wide_text.h"

namespace {

HANDLE HandleOf(std::FILE* stream) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))); }

void Print(std::FILE* stream, std::string_view text) {
    // The console write goes past the stream's buffer, so held text must leave first.
    std::fflush(stream);
    if (!WriteConsoleText(HandleOf(stream), text)) std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

void PrintOut(std::string_view text) { Print(stdout, text); }

void PrintErr(std::string_view text) { Print(stderr, text); }

void KeepLineEndsAsWritten() {
    // In text mode the C runtime would write each LF as CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

Written WriteStandardOutput(std::string_view text) {
    // Failed here can also stem from earlier text still in the buffer.
    if (std::fflush(stdout) != 0) return Written::Failed;
    if (WriteConsoleText(HandleOf(stdout), text)) return Written::Done;
    // The console's Ctrl-C handler runs on its own thread: a write is not cut short.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        return Written::Failed;
    return Written::Done;
}

bool StandardOutputHoldsData() {
    struct _stat64 st {};
    return _fstat64(_fileno(stdout), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG && st.st_size > 0;
}

// CreateFile returns handles, not descriptor numbers, so a port opened with it cannot become 0, 1
// or 2.
void GuardStandardDescriptors() {}
