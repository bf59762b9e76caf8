#pragma once
// The screen as the user sees it under Wine: a process's top-level windows,
// their pixels (GDI from the screen), and input through SendInput, as a
// real mouse and keyboard would give it.
#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/screen_image.h"

namespace win32_screen {

// Visible top-level windows of the process, open menus left out.
std::vector<HWND> VisibleWindowsOf(DWORD pid);
bool Visible(HWND window);
ScreenRect ClientArea(HWND window);  // screen coordinates
ScreenRect Bounds(HWND window);      // with the frame
ScreenImage Grab(const ScreenRect& rect);

void Click(int x, int y);
void Key(WORD virtualKey);
// virtualKey with Alt held (Alt+Space: the system menu).
void AltKey(WORD virtualKey);
// Writes image as a BMP file; path may be a Unix path (Wine's drive Z:).
bool SaveBmp(const ScreenImage& image, const std::string& path);

// What a click on the close box sends.
void RequestClose(HWND window);

// A plain window of one colour over rect, above everything, as another
// program's passing over; Uncover takes it away, leaving what was beneath to
// be painted by its own program.
HWND Cover(const ScreenRect& rect, COLORREF colour);
void Uncover(HWND cover);

}  // namespace win32_screen
