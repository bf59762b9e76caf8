#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "board/network_ports.h"
#include "res/wide_text.h"

// The roaming application data folder as the shell knows it: %APPDATA% is
// in the ANSI code page, which cannot hold every user name.
std::string NetPortNamesFile() {
    wchar_t* folder = nullptr;
    std::string file;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY, nullptr, &folder) == S_OK &&
        folder != nullptr && folder[0] != L'\0')
        file = Utf8FromWide(folder) + "\\Pelidrome\\ports.txt";
    CoTaskMemFree(folder);
    return file;
}
