#pragma once
// How the program's port names reach the system on Windows.
#include <string>
#include <string_view>

// COM1-COM9 go to CreateFileA as they are; COM10 and above exist only in
// the device namespace ("\\.\COM10"). Anything else is left unchanged.
std::string Win32PortPath(std::string_view name);
