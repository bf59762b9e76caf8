#pragma once
// The cause below a warning box's first line, broken into lines that fit the
// box. The generic box breaks only at spaces, so a Japanese sentence would
// make it as wide as the sentence, past the screen's edge.
#include <functional>

#include <wx/string.h>

// Lines no wider than maxWidth as measure() gives widths: breaks at spaces,
// and between two characters of which one is Japanese, but not before closing
// punctuation or small kana nor after an opening bracket. Line breaks in the
// text stay, and so do the spaces: a break is all that is added. A word
// wider than a line stays whole.
wxString WrapForBox(const wxString& text, int maxWidth, const std::function<int(const wxString&)>& measure);
