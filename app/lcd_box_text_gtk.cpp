// GTK ends a line at a lone CR too, so its own line functions cannot be
// used; the buffer's text keeps every CR.
#include <wx/textctrl.h>

#include "app/lcd_box_lines.h"

std::vector<LcdLine> LcdBoxLines(const wxTextCtrl& box) {
    return LcdTextLines(CodePointsFromWide(box.GetValue().ToStdWstring()));
}
