/*
 * Text is cut at its newlines into paragraphs, each paragraph into pieces that must stay whole,
 * and the pieces are then packed greedily: one joins the current line as long as the joined text,
 * measured as one string by the caller's function, still fits. No state outlives a call apart from
 * the constant character sets.
 */
#include "app/box_text_wrap.h"

#include <vector>

namespace {

bool IsWide(wxUniChar c) {
    const auto v = c.GetValue();
    return (v >= 0x2E80 && v <= 0x9FFF) || (v >= 0xF900 && v <= 0xFAFF) || (v >= 0xFF00 && v <= 0xFFEF);
}

// Japanese line-breaking rules (kinsoku), the common set.
bool MayNotStartLine(wxUniChar c) {
    static const wxString set =
        wxString::FromUTF8("、。，．）」』】〕〉》！？：；ー・ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ々");
    return set.Find(c) != wxNOT_FOUND;
}

bool MayNotEndLine(wxUniChar c) {
    static const wxString set = wxString::FromUTF8("（「『【〔〈《");
    return set.Find(c) != wxNOT_FOUND;
}

// A name and the bracket after it ("COM1（/dev/pts/13）") go together.
bool KeptWithWordBefore(wxUniChar c, wxUniChar previous) { return !IsWide(previous) && MayNotEndLine(c); }

struct Piece {
    wxString text;
    bool spaceBefore = false;
};

// Runs of characters that must stay on one line.
std::vector<Piece> Pieces(const wxString& paragraph) {
    std::vector<Piece> pieces;
    bool space = false;
    wxUniChar previous = ' ';
    for (wxUniChar c : paragraph) {
        if (c == ' ') {
            space = true;
            previous = c;
            continue;
        }
        // For "COM1（x" nothing breaks: before "（" KeptWithWordBefore holds it to the "1", and
        // before "x" the bracket just passed may not end a line.
        const bool breakHere = previous != ' ' && (IsWide(previous) || IsWide(c)) && !MayNotStartLine(c) &&
                               !MayNotEndLine(previous) && !KeptWithWordBefore(c, previous);
        if (pieces.empty() || space || breakHere) pieces.push_back({wxString(), space && !pieces.empty()});
        pieces.back().text += c;
        space = false;
        previous = c;
    }
    return pieces;
}

wxString WrapParagraph(const wxString& paragraph, int maxWidth, const std::function<int(const wxString&)>& measure) {
    wxString out;
    wxString line;
    for (const Piece& piece : Pieces(paragraph)) {
        const wxString longer = line + (piece.spaceBefore ? " " : "") + piece.text;
        // An empty line takes its piece unmeasured. Without that, a piece wider than maxWidth
        // would put out an empty line first.
        if (line.empty() || measure(longer) <= maxWidth) {
            line = longer;
            continue;
        }
        // The space stays, at the line's end, so only the break is added.
        out += line + (piece.spaceBefore ? " \n" : "\n");
        line = piece.text;
    }
    return out + line;
}

}  // namespace

wxString WrapForBox(const wxString& text, int maxWidth, const std::function<int(const wxString&)>& measure) {
    wxString out;
    wxString paragraph;
    for (wxUniChar c : text) {
        if (c != '\n') {
            paragraph += c;
            continue;
        }
        out += WrapParagraph(paragraph, maxWidth, measure) + "\n";
        paragraph.clear();
    }
    // The last paragraph gets no newline of its own, so text that ends in a newline still ends in
    // just one.
    return out + WrapParagraph(paragraph, maxWidth, measure);
}
