#pragma once
// A file's name as the programs keep it (UTF-8) made into a path the system
// opens by: on Windows through UTF-16, never the ANSI code page.
#include <filesystem>
#include <string>

#include "board/port/port_layer.h"

std::filesystem::path FilePath(const std::string& utf8);
