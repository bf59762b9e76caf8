/*
 * Redirects the current user's AppData registry value to a temporary folder tree for the object's
 * lifetime, through one key that stays open from constructor to destructor. The folder is named
 * after the process id, so keep one object at a time per process: a second would share the tree,
 * and the first destroyed would delete it.
 */
#pragma once
// A profile whose roaming application data folder has a Japanese name (a
// user called 山田): the shell's folder setting points there while the
// object lives, and is put back after.
#include <windows.h>

#include <filesystem>
#include <string>

class JapaneseProfileFolder {
public:
    JapaneseProfileFolder() {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        parent_ = std::filesystem::path(temp) / (L"pelidrome-profile-" + std::to_wstring(GetCurrentProcessId()));
        roaming_ = parent_ / L"\u5C71\u7530" / L"AppData" / L"Roaming";
        std::filesystem::create_directories(roaming_);
        RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key_);
        wchar_t old[MAX_PATH * 2] = {};
        DWORD size = sizeof old;
        // The type is kept with the text, so a plain REG_SZ is not put back as REG_EXPAND_SZ.
        had_ = RegQueryValueExW(key_, L"AppData", nullptr, &oldType_, reinterpret_cast<BYTE*>(old), &size) ==
               ERROR_SUCCESS;
        old_ = old;
        Set(REG_EXPAND_SZ, roaming_.wstring());
    }
    ~JapaneseProfileFolder() {
        // A value that did not exist before is deleted, not left behind empty.
        if (had_)
            Set(oldType_, old_);
        else
            RegDeleteValueW(key_, L"AppData");
        RegCloseKey(key_);
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(parent_, ec);
    }
    // A copy would restore the setting and close the key twice.
    JapaneseProfileFolder(const JapaneseProfileFolder&) = delete;
    JapaneseProfileFolder& operator=(const JapaneseProfileFolder&) = delete;

    // Holds the profile's folder (山田) and nothing else.
    const std::filesystem::path& Parent() const { return parent_; }
    const std::filesystem::path& Roaming() const { return roaming_; }
    // Only the path: neither the Pelidrome folder nor the file is created here.
    std::filesystem::path MapFile() const { return roaming_ / L"Pelidrome" / L"ports.txt"; }

private:
    static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

    void Set(DWORD type, const std::wstring& value) {
        // The size is in bytes and counts the terminator: 4 characters give (4 + 1) * 2 = 10.
        RegSetValueExW(key_, L"AppData", 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }

    std::filesystem::path parent_, roaming_;
    HKEY key_ = nullptr;
    bool had_ = false;
    DWORD oldType_ = REG_EXPAND_SZ;
    std::wstring old_;
};
