#include "sim/window/wire_log_view.h"

#include <algorithm>

#include "res/translation.h"
#include "sim/window/installed_face.h"

namespace sim {

WireLogView::WireLogView(wxWindow* parent, const WireLog& log)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL | wxLC_HRULES),
      log_(log) {
    // A Latin monospace face first: the Japanese ones draw "°" full-width.
    SetFont(wxFontInfo(GetFont().GetPointSize())
                .Family(wxFONTFAMILY_TELETYPE)
                .FaceName(FirstInstalledFace({"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono"})));
    const int digit = GetTextExtent("0").x;
    // Room for a day's seconds and their microseconds, "86400.000000", and a
    // digit's margin: a narrower column ends a time past 100 s in "…".
    AppendColumn(wxString::FromUTF8(Tr("Time (s)")), wxLIST_FORMAT_RIGHT, GetTextExtent("00000.000000").x + digit);
    AppendColumn(wxString::FromUTF8(Tr("PC sent")), wxLIST_FORMAT_LEFT, 9 * digit);
    AppendColumn(wxString::FromUTF8(Tr("Board answered")), wxLIST_FORMAT_LEFT, 15 * digit);
    AppendColumn(wxString::FromUTF8(Tr("Meaning")), wxLIST_FORMAT_LEFT, 44 * digit);
    // The meaning takes whatever width the window has left.
    Bind(wxEVT_SIZE, [this, digit](wxSizeEvent& event) {
        event.Skip();
        resized_ = true;
        int left = GetClientSize().x;
        for (int c = 0; c < 3; ++c) left -= GetColumnWidth(c);
        SetColumnWidth(3, std::max(left, 30 * digit));
    });
}

void WireLogView::ShowLogChanges() {
    const long before = GetItemCount();
    const long count = static_cast<long>(log_.Rows().size());
    // A list made smaller (a longer hint above it, on an unplug) hides the
    // newest row it was following without the user scrolling away from it.
    const bool following =
        before == 0 || GetTopItem() + GetCountPerPage() >= before || (following_ && resized_);
    SetItemCount(count);
    if (count > 0 && following) EnsureVisible(count - 1);
    following_ = following;
    resized_ = false;
    Refresh();
}

wxString WireLogView::OnGetItemText(long item, long column) const {
    // The log may have shrunk since the count was last set, so a row past its end reads as empty.
    if (item < 0 || static_cast<std::size_t>(item) >= log_.Rows().size()) return wxString();
    const WireLog::Row& row = log_.Rows()[static_cast<std::size_t>(item)];
    switch (column) {
        case 0: return row.time;
        case 1: return row.sent;
        case 2: return row.answered;
        default: return wxString::FromUTF8(row.meaning);
    }
}

}  // namespace sim
