#pragma once
// Builds a dialog from its template: font, client size and every control in
// template order (so the tab order is the template's), in dialog units.
#include <wx/dialog.h>
#include <wx/font.h>

#include "res/dialog_templates.h"

// The template's face if the system has it, else a metric-compatible or any
// proportional Japanese face, at the template's point size: judged by the
// face actually drawn, not by the name asked for.
wxFont DialogFont(const res::DialogTemplate& dialogTemplate);

// Creates the dialog window (style adds to the caption and close box) and
// its controls.
bool CreateFromTemplate(wxDialog& dialog, wxWindow* parent, const res::DialogTemplate& dialogTemplate, long style);
