#pragma once
// The wire log as a list that only asks for the rows it shows.
#include <wx/listctrl.h>

#include "sim/view/wire_log.h"

namespace sim {

class WireLogView : public wxListCtrl {
public:
    WireLogView(wxWindow* parent, const WireLog& log);

    // Call after the log changed; follows the newest row if it was in view.
    // (Not Update(): that is wxWindow's own, to repaint at once.)
    void ShowLogChanges();

private:
    wxString OnGetItemText(long item, long column) const override;

    const WireLog& log_;
    bool following_ = true;  // the newest row was in view at the last change
    bool resized_ = false;   // since the last change
};

}  // namespace sim
