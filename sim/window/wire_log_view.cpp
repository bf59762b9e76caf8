#include "sim/window/wire_log_view.h"

namespace sim {

WireLogView::WireLogView(wxWindow* parent, const WireLog& log)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL | wxLC_HRULES),
      log_(log) {
    SetFont(wxFontInfo(GetFont().GetPointSize()).Family(wxFONTFAMILY_TELETYPE));
    const int digit = GetTextExtent("0").x;
    AppendColumn("Time (s)", wxLIST_FORMAT_RIGHT, 14 * digit);
    AppendColumn("Direction", wxLIST_FORMAT_LEFT, 12 * digit);
    AppendColumn("Byte", wxLIST_FORMAT_LEFT, 6 * digit);
}

void WireLogView::ShowLogChanges() {
    const long before = GetItemCount();
    const long count = static_cast<long>(log_.Lines().size());
    const bool following = before == 0 || GetTopItem() + GetCountPerPage() >= before;
    SetItemCount(count);
    if (count > 0 && following) EnsureVisible(count - 1);
    Refresh();
}

wxString WireLogView::OnGetItemText(long item, long column) const {
    if (item < 0 || static_cast<std::size_t>(item) >= log_.Lines().size()) return wxString();
    const WireLog::Line& line = log_.Lines()[static_cast<std::size_t>(item)];
    switch (column) {
        case 0: return line.time;
        case 1: return wxString::FromUTF8(line.direction);
        default: return line.byte;
    }
}

}  // namespace sim
