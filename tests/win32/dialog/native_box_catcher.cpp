/*
 * Installs a thread-local CBT hook whose callback turns an activated message box into a NativeBox
 * and posts its OK. The callback has no user pointer, so it reaches the current catcher through
 * file-level globals, which the constructor fills and the destructor resets. Only one catcher may
 * therefore live at a time, on the thread that shows the boxes.
 */
#include "tests/win32/dialog/native_box_catcher.h"

#include <winsock2.h>
#include <windows.h>

#include <set>
#include <string>

namespace {

NativeBoxCatcher* g_catcher = nullptr;
HHOOK g_hook = nullptr;
std::set<HWND> g_answered;  // activated again while its OK is on its way

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    // The explicit length keeps the terminator out of the size; a length of zero would make the
    // call fail, hence the early return.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The message box's text is its static control 0xFFFF.
NativeBox Read(HWND box) {
    NativeBox b;
    b.caption = Utf8(TextOf(box));
    const HWND label = GetDlgItem(box, 0xFFFF);
    std::wstring all = label ? TextOf(label) : std::wstring();
    // "A\n\nB\nC" gives text "A" and secondary "BC"; without a blank line everything stays in
    // text.
    std::wstring::size_type cut = all.find(L"\n\n");
    if (cut == std::wstring::npos) cut = all.find(L"\r\n\r\n");
    std::wstring below = cut == std::wstring::npos ? std::wstring() : all.substr(cut);
    all = all.substr(0, cut);
    std::wstring joined;
    for (wchar_t c : below)
        if (c != L'\r' && c != L'\n') joined += c;
    b.text = Utf8(all);
    b.secondary = Utf8(joined);
    return b;
}

bool IsMessageBox(HWND window) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    // Every standard dialog has class #32770, so the text control's presence is also required.
    return std::wstring(name) == L"#32770" && GetDlgItem(window, 0xFFFF) != nullptr;
}

LRESULT CALLBACK OnCbt(int code, WPARAM wParam, LPARAM lParam) {
    const HWND window = reinterpret_cast<HWND>(wParam);
    // Windows may reuse a handle, and a stale entry would leave a later box unanswered.
    if (code == HCBT_DESTROYWND) g_answered.erase(window);
    if (code == HCBT_ACTIVATE && g_catcher) {
        if (IsMessageBox(window) && g_answered.insert(window).second) {
            g_catcher->boxes.push_back(Read(window));
            if (g_catcher->onBox) g_catcher->onBox();
            // Posted, not sent, so the activation finishes before the box's own loop handles the
            // OK.
            PostMessageW(window, WM_COMMAND, IDOK, 0);
        }
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

}  // namespace

NativeBoxCatcher::NativeBoxCatcher() {
    g_catcher = this;
    g_hook = SetWindowsHookExW(WH_CBT, OnCbt, nullptr, GetCurrentThreadId());
}

NativeBoxCatcher::~NativeBoxCatcher() {
    if (g_hook) UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
    g_catcher = nullptr;
    g_answered.clear();
}
