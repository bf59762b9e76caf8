/*
 * Shows the wire log as a virtual list: the control is given a row count and asks for the text of
 * a row when it needs it. The log is kept by reference and must outlive the view. Whoever changes
 * the log then calls ShowLogChanges, which passes on the new count and redraws.
 */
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
    AppendColumn(wxString::FromUTF8(Tr("Time (s)")), wxLIST_FORMAT_RIGHT, 10 * digit);
    AppendColumn(wxString::FromUTF8(Tr("PC sent")), wxLIST_FORMAT_LEFT, 9 * digit);
    AppendColumn(wxString::FromUTF8(Tr("Board answered")), wxLIST_FORMAT_LEFT, 15 * digit);
    AppendColumn(wxString::FromUTF8(Tr("Meaning")), wxLIST_FORMAT_LEFT, 44 * digit);
    // The meaning takes whatever width the window has left.
    Bind(wxEVT_SIZE, [this, digit](wxSizeEvent& event) {
        // Skipped so the list's own size handling still runs.
        event.Skip();
        int left = GetClientSize().x;
        for (int c = 0; c < 3; ++c) left -= GetColumnWidth(c);
        SetColumnWidth(3, std::max(left, 30 * digit));
    });
}

void WireLogView::ShowLogChanges() {
    const long before = GetItemCount();
    const long count = static_cast<long>(log_.Rows().size());
    // Judged before the count changes. With 100 rows and 20 to a page, a top row of 80 follows the
    // new end (80 + 20 >= 100), while 70 leaves the reader's place alone.
    const bool following = before == 0 || GetTopItem() + GetCountPerPage() >= before;
    SetItemCount(count);
    if (count > 0 && following) EnsureVisible(count - 1);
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
