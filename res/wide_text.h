#pragma once
// Windows only: text crosses the system's boundary as UTF-16, and is UTF-8
// everywhere inside the programs.
#include <string>
#include <string_view>

#include <windows.h>

std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

// Writes text to handle as Unicode when the handle is a console, whatever
// its code page; false (nothing written) when it is no console.
bool WriteConsoleText(HANDLE handle, std::string_view utf8);
