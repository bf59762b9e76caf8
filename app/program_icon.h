#pragma once
// Icon 128 for windows and the About box.
#include <wx/bitmap.h>
#include <wx/iconbndl.h>

wxIconBundle ProgramIcons();           // 32 x 32 and 16 x 16
wxBitmap ProgramIconBitmap(int size);  // 32 or 16
