/*
 * Builds the program's bitmaps and icon bundle from embedded XPM data; a size other than 16 gets
 * the ProgramIconXpm32 image.
 */
#include "app/program_icon.h"

#include <wx/icon.h>

#include "res/icon_xpm.h"

wxBitmap ProgramIconBitmap(int size) {
    return wxBitmap(size == 16 ? res::ProgramIconXpm16() : res::ProgramIconXpm32());
}

wxIconBundle ProgramIcons() {
    wxIconBundle icons;
    for (int size : {32, 16}) {
        wxIcon icon;
        icon.CopyFromBitmap(ProgramIconBitmap(size));
        icons.AddIcon(icon);
    }
    return icons;
}
