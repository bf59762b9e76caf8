/*
 * Builds the path from the name's bytes unchanged, as POSIX paths are bytes.
 */
#include "board/port/file_path.h"

std::filesystem::path FilePath(const std::string& utf8) { return utf8; }
