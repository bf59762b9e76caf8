/*
 * Widens the name first, because path would decode a narrow string as ANSI.
 */
#include "board/port/file_path.h"

#include "res/wide_text.h"

std::filesystem::path FilePath(const std::string& utf8) { return WideFromUtf8(utf8); }
