#include "app/port_list.h"

#include <wx/choice.h>
#include <wx/clntdata.h>
#include <wx/tooltip.h>

#include "app/platform_window.h"
#include "board/network_ports.h"
#include "board/port_discovery.h"
#include "res/dialog_templates.h"

namespace {

PortDiscovery& Discovery() {
    static PortDiscovery discovery;
    return discovery;
}

struct Entry {
    wxString name, label, tip;
};

// The name, and for the tooltip where it leads, as client data.
class EntryData : public wxClientData {
public:
    EntryData(const wxString& name, const wxString& tip) : name_(name), tip_(tip) {}
    const wxString& Name() const { return name_; }
    const wxString& Tip() const { return tip_; }

private:
    wxString name_, tip_;
};

void Append(wxChoice& list, const Entry& entry) { list.Append(entry.label, new EntryData(entry.name, entry.tip)); }

const EntryData* DataAt(const wxChoice& list, unsigned index) {
    return static_cast<const EntryData*>(list.GetClientObject(index));
}

wxString NameAt(const wxChoice& list, unsigned index) {
    const EntryData* data = DataAt(list, index);
    return data != nullptr ? data->Name() : list.GetString(index);
}

// A further COMn shows as its name alone, as COM1-COM9 do: the closed list
// has room for little more. A device shows its label, opened by its name.
Entry EntryFor(const DiscoveredPort& port) {
    const wxString name = wxString::FromUTF8(port.name);
    if (!port.device.empty()) return {name, name, name + "\n" + wxString::FromUTF8(ShownNetPortUrl(port.device))};
    const wxString label = wxString::FromUTF8(port.label);
    // A label that is the name itself leaves nothing more to tell.
    return {name, label, label == name ? wxString() : label + "\n" + name};
}

// The closed list is narrower than most device names: the tooltip shows
// the chosen entry whole, and the name it is opened by.
void ShowChoiceInTooltip(wxChoice& list) {
    const int chosen = list.GetSelection();
    const EntryData* data = chosen == wxNOT_FOUND ? nullptr : DataAt(list, static_cast<unsigned>(chosen));
    if (data == nullptr || data->Tip().empty()) {
        list.UnsetToolTip();  // COM1-COM9: nothing more to tell
        return;
    }
    list.SetToolTip(data->Tip());
}

// COM1-COM9 are the template's own entries; one the user mapped to a
// network port tells where it leads, as a further entry does.
void UpdateFixedTips(wxChoice& list) {
    const std::vector<NetPortMapping> mappings = ReadNetPortNames();
    const unsigned fixed = static_cast<unsigned>(res::kPortEntries.size());
    for (unsigned i = 0; i < fixed && i < list.GetCount(); ++i) {
        const wxString name = NameAt(list, i);
        wxString tip;
        for (const NetPortMapping& m : mappings) {
            if (m.name == name.utf8_string()) tip = name + "\n" + wxString::FromUTF8(ShownNetPortUrl(m.url));
        }
        const EntryData* data = DataAt(list, i);
        if (data == nullptr || data->Tip() != tip) list.SetClientObject(i, new EntryData(name, tip));
    }
}

}  // namespace

void SetPortDiscovery(PortDiscovery discovery) { Discovery() = std::move(discovery); }

void InstallPortList(wxChoice& list) {
    for (const char* fixed : res::kPortEntries) Append(list, {fixed, fixed, {}});
    RefreshPortList(list);
    list.Bind(wxEVT_CHOICE, [&list](wxCommandEvent& event) {
        ShowChoiceInTooltip(list);
        event.Skip();
    });
    CallWhenListOpens(list, [&list] { return RefreshPortList(list); });
}

bool RefreshPortList(wxChoice& list) {
    UpdateFixedTips(list);
    const unsigned fixed = static_cast<unsigned>(res::kPortEntries.size());
    std::vector<Entry> wanted;
    std::size_t mapped = 0;
    for (const DiscoveredPort& port : Discovery() ? Discovery()() : DiscoverPorts()) {
        if (IsNetworkPortUrl(port.device) && ++mapped > kMappedPortsShown) continue;
        wanted.push_back(EntryFor(port));
    }
    const int chosen = list.GetSelection();
    if (chosen >= static_cast<int>(fixed)) {
        const EntryData* data = DataAt(list, static_cast<unsigned>(chosen));
        const Entry current{NameAt(list, chosen), list.GetString(chosen), data != nullptr ? data->Tip() : wxString()};
        bool found = false;
        for (const Entry& e : wanted) found = found || e.name == current.name;
        if (!found) wanted.push_back(current);
    }

    bool same = list.GetCount() == fixed + wanted.size();
    for (unsigned i = 0; same && i < wanted.size(); ++i) {
        const EntryData* data = DataAt(list, fixed + i);
        same = NameAt(list, fixed + i) == wanted[i].name && list.GetString(fixed + i) == wanted[i].label &&
               data != nullptr && data->Tip() == wanted[i].tip;
    }
    if (same) return false;  // no churn under an open list

    const wxString chosenName = ChosenPortName(list);
    while (list.GetCount() > fixed) list.Delete(list.GetCount() - 1);
    // In one insertion: one at a time costs the toolkit time for each entry
    // already there.
    wxArrayString labels;
    std::vector<wxClientData*> data;
    for (const Entry& e : wanted) {
        labels.Add(e.label);
        data.push_back(new EntryData(e.name, e.tip));
    }
    if (!wanted.empty()) list.Append(labels, data.data());
    if (!chosenName.empty()) ChoosePort(list, chosenName);
    return true;
}

wxString ChosenPortName(const wxChoice& list) {
    const int chosen = list.GetSelection();
    return chosen == wxNOT_FOUND ? wxString() : NameAt(list, static_cast<unsigned>(chosen));
}

void ChoosePort(wxChoice& list, const wxString& name) {
    int match = wxNOT_FOUND;
    for (unsigned i = 0; i < list.GetCount() && match == wxNOT_FOUND; ++i) {
        if (NameAt(list, i) == name) match = static_cast<int>(i);
    }
    const wxString lower = name.Lower();
    for (unsigned i = 0; i < list.GetCount() && match == wxNOT_FOUND; ++i) {
        if (list.GetString(i).Lower().StartsWith(lower)) match = static_cast<int>(i);
    }
    if (match == wxNOT_FOUND) return;
    if (list.GetSelection() != match) list.SetSelection(match);
    ShowChoiceInTooltip(list);
}
