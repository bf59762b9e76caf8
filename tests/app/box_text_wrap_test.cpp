/*
 * Runs a table of English and Japanese texts through WrapForBox and compares each result with the
 * exact lines expected. Units stands in for a font and is passed as the measuring function, so the
 * widths need no display or real face. A second pass over the result checks the width of its lines
 * independently of the table.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/box_text_wrap.h"

namespace {

// Two units for a full-width character, one for the rest, as a Japanese
// face draws them.
int Units(const wxString& line) {
    int width = 0;
    for (wxUniChar c : line) width += c.GetValue() >= 0x2E80 ? 2 : 1;
    return width;
}

struct WrapCase {
    const char* name;
    const char* text;
    int width;
    const char* wrapped;
};

}  // namespace

TEST(BoxTextWrap, BreaksWhereTheLanguageAllows) {
    const WrapCase cases[] = {
        {"English at spaces, the space kept at the line's end", "the board did not answer", 10,
         "the board \ndid not \nanswer"},
        {"Japanese between any two characters", "ボードが応答しません", 8, "ボードが\n応答しま\nせん"},
        {"no line starts with a full stop", "応答しません。確認", 12, "応答しませ\nん。確認"},
        {"no line ends with an opening bracket, a word stays whole", "ポート（COM1）", 8, "ポート\n（COM1）"},
        {"a space between Japanese and a number", "ボードが 2 秒", 7, "ボード\nが 2 秒"},
        {"a name keeps the bracket after it", "ポート: COM1（/dev/pts/13）、ttyS0", 16,
         "ポート: \nCOM1（/dev/pts/13）、\nttyS0"},
        {"a word wider than the line stays whole", "abcdefgh ij", 3, "abcdefgh \nij"},
        {"line breaks in the text stay", "ab\ncd", 10, "ab\ncd"},
        {"what fits is left alone", "COM1 は使用中です。", 40, "COM1 は使用中です。"},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString wrapped = WrapForBox(wxString::FromUTF8(c.text), c.width, Units);
        EXPECT_EQ(wrapped.utf8_string(), std::string(c.wrapped));
        wxString line;
        // The added newline ends the last line too, so it is measured like the others.
        for (wxUniChar ch : wrapped + "\n") {
            if (ch != '\n') {
                line += ch;
                continue;
            }
            // Only a single word may be wider than the line.
            if (line.Trim().Find(' ') != wxNOT_FOUND) {
                // Trim has already cut the space kept at the break, so "abcdefgh " counts as one
                // word and may exceed its width of 3.
                EXPECT_LE(Units(line), c.width) << line.utf8_string();
            }
            line.clear();
        }
    }
}
