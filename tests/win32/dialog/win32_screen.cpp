/*
 * Finds a process's windows, copies their pixels from the screen and plays mouse and keyboard
 * input. Rectangles are in screen coordinates throughout, so a ScreenRect from ClientArea or
 * Bounds can go straight to Grab or Cover, and a point inside it to Click. Grab's image carries
 * its rectangle along, from which SaveBmp takes the size. Input goes to whatever is under the
 * cursor or has the focus, not to a given window, so the target must be in front first.
 */
#include "tests/win32/dialog/win32_screen.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace win32_screen {

namespace {

struct Search {
    DWORD pid;
    std::vector<HWND> found;
};

// Returns TRUE even for windows it skips, since FALSE would end the enumeration early.
BOOL CALLBACK Collect(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // A longer class name is cut to 15 characters, which still cannot equal the six of a menu's
    // class.
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    const bool menu = std::wstring(name) == L"#32768";  // an open menu is no window of its own
    if (pid == search->pid && IsWindowVisible(window) && !menu) search->found.push_back(window);
    return TRUE;
}

void Send(INPUT input) { SendInput(1, &input, sizeof input); }

}  // namespace

std::vector<HWND> VisibleWindowsOf(DWORD pid) {
    Search search{pid, {}};
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool Visible(HWND window) { return IsWindow(window) && IsWindowVisible(window); }

// A client rectangle starts at 0,0, so its place on screen has to come from ClientToScreen.
ScreenRect ClientArea(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    return {origin.x, origin.y, r.right - r.left, r.bottom - r.top};
}

ScreenRect Bounds(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

ScreenImage Grab(const ScreenRect& rect) {
    ScreenImage image{rect, {}};
    if (rect.width <= 0 || rect.height <= 0) return image;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = rect.width;
    info.bmiHeader.biHeight = -rect.height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, rect.width, rect.height, screen, rect.x, rect.y, SRCCOPY | CAPTUREBLT);
    // GDI may batch the copy; without the flush the bits could be read before it is done.
    GdiFlush();
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    // Rows of 32-bit pixels have no padding, so pixel (x, y) is at y * width + x: in a 3 by 2
    // image, (2, 1) is the last, at 5.
    image.pixels.assign(pixels, pixels + static_cast<std::size_t>(rect.width) * rect.height);
    // The top byte is undefined in BI_RGB, so it is cleared to let pixels compare equal. Red is
    // 0xFF0000 here, but 0x0000FF as a COLORREF.
    for (std::uint32_t& p : image.pixels) p &= 0xFFFFFF;
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return image;
}

bool SaveBmp(const ScreenImage& image, const std::string& path) {
    std::string name = path;
    // "/tmp/a.bmp" becomes "Z:\tmp\a.bmp"; a path without a leading slash is used as given.
    if (!name.empty() && name[0] == '/') {
        name = "Z:" + name;
        for (char& c : name) c = c == '/' ? '\\' : c;
    }
    FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) return false;
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = image.rect.width;
    info.biHeight = -image.rect.height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    const DWORD bytes = static_cast<DWORD>(image.pixels.size() * 4);
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;
    // The headers take 14 + 40 = 54 bytes, so a 3 by 2 image with 24 bytes of pixels makes a file
    // of 78.
    header.bfOffBits = sizeof header + sizeof info;
    header.bfSize = header.bfOffBits + bytes;
    const bool ok = std::fwrite(&header, sizeof header, 1, file) == 1 && std::fwrite(&info, sizeof info, 1, file) == 1 &&
                    std::fwrite(image.pixels.data(), 1, bytes, file) == bytes;
    // fclose stands first so that the file is closed even after a failed write, and a failed last
    // flush counts too.
    return std::fclose(file) == 0 && ok;
}

void Click(int x, int y) {
    SetCursorPos(x, y);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    Send(input);
    input.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    Send(input);
}

void Key(WORD virtualKey) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    Send(input);
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    Send(input);
}

void AltKey(WORD virtualKey) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = VK_MENU;
    Send(input);
    // Key fills an INPUT of its own, so input still holds Alt for the release below.
    Key(virtualKey);
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    Send(input);
}

// Posted, not sent: the window may still be open on return.
void RequestClose(HWND window) { PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0); }

HWND Cover(const ScreenRect& rect, COLORREF colour) {
    static const wchar_t* kClass = [] {
        WNDCLASSW c{};
        c.lpfnWndProc = DefWindowProcW;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"PelidromeTestCover";
        RegisterClassW(&c);
        return L"PelidromeTestCover";
    }();
    const HWND cover = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kClass, L"", WS_POPUP,
                                       rect.x, rect.y, rect.width, rect.height, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    // The brush belongs to the class, so covers open at once share it. It is set before the window
    // is shown, for the first painting to use it.
    SetClassLongPtrW(cover, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(CreateSolidBrush(colour)));
    ShowWindow(cover, SW_SHOWNOACTIVATE);
    UpdateWindow(cover);
    return cover;
}

// DestroyWindow works only on the thread that created the window, so call this where Cover was
// called.
void Uncover(HWND cover) { DestroyWindow(cover); }

}  // namespace win32_screen
