#pragma once
// Shows a top-level window at the size and place --geometry asked for, with
// or without a window manager. Size and place are the window's outer ones,
// the manager's frame included, so that windows can be tiled exactly.
#include <optional>

#include <wx/toplevel.h>

#include "sim/view/geometry.h"

namespace sim {

void ShowPlaced(wxTopLevelWindow& window, const std::optional<WindowGeometry>& geometry);

}  // namespace sim
