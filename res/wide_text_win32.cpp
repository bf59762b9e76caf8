/*
 * Converts text between UTF-8 and UTF-16, asking the system for the length before filling a string
 * of that size, and writes UTF-8 to a console by converting it and sending it in pieces.
 */
#include "res/wide_text.h"

#include <algorithm>

std::wstring WideFromUtf8(std::string_view utf8) {
    // The system call fails for a length of 0, so empty text is answered here.
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), n);
    return out;
}

std::string Utf8FromWide(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

bool WriteConsoleText(HANDLE handle, std::string_view utf8) {
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return false;
    const std::wstring wide = WideFromUtf8(utf8);
    // A console takes a limited amount at a time.
    for (std::size_t at = 0; at < wide.size();) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
        // With 10000 units the first chunk is 8192; if unit 8191 is a high surrogate, only 8191 go
        // out and the pair opens the next chunk.
        if (at + chunk < wide.size() && IS_HIGH_SURROGATE(wide[at + chunk - 1])) --chunk;  // pairs stay whole
        DWORD written = 0;
        if (!WriteConsoleW(handle, wide.data() + at, chunk, &written, nullptr) || written == 0) break;
        at += written;
    }
    // Also reached when a write fails part way: true says the handle is a console, not that all
    // the text arrived.
    return true;
}
