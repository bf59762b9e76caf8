// The yardstick of the start-up benchmark: the least a wxWidgets dialog
// program does, a line of text and a button at their natural sizes, shown
// modally as the program shows its dialog.
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

class MinimalDialogApp : public wxApp {
public:
    bool OnInit() override {
        wxDialog dialog(nullptr, wxID_ANY, "Minimal dialog");
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(new wxStaticText(&dialog, wxID_ANY, "A minimal wxWidgets dialog."), 0, wxALL, 12);
        column->Add(new wxButton(&dialog, wxID_OK), 0, wxALL | wxALIGN_RIGHT, 12);
        dialog.SetSizerAndFit(column);
        dialog.ShowModal();
        return false;
    }
};

wxIMPLEMENT_APP(MinimalDialogApp);
