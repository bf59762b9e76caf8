// The edit box's own lines: its text as wx returns it has every lone CR
// turned into a line break.
#include <wx/textctrl.h>

#include "app/lcd_box_lines.h"

std::vector<LcdLine> LcdBoxLines(const wxTextCtrl& box) {
    std::vector<LcdLine> lines;
    for (int line = 0; line < box.GetNumberOfLines(); ++line) {
        lines.push_back(LcdLineBytes(CodePointsFromWide(box.GetLineText(line).ToStdWstring())));
    }
    if (lines.empty()) lines.emplace_back();
    return lines;
}
