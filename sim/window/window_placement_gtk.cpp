#include "sim/window/window_placement.h"

#include <gtk/gtk.h>

namespace sim {

void ShowPlaced(wxTopLevelWindow& window, const std::optional<WindowGeometry>& geometry) {
    if (!geometry) {
        window.Show();
        return;
    }
    wxRect r = window.GetRect();
    if (geometry->width > 0) r.SetSize(wxSize(geometry->width, geometry->height));
    if (geometry->x) r.SetPosition(wxPoint(*geometry->x, *geometry->y));
    window.SetSize(r);
    window.Show();
    if (!geometry->x) return;
    // Under a window manager wx realizes the window at 0,0 and maps it only
    // once the manager has told it the frame's size; the position asked for
    // reaches GTK's hints but never the window, so the manager honours 0,0.
    // Moving the realized window before it is mapped puts it where asked.
    GtkWidget* widget = static_cast<GtkWidget*>(window.GetHandle());
    GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
    if (gdk != nullptr && !gtk_widget_get_mapped(widget)) gdk_window_move(gdk, *geometry->x, *geometry->y);
}

}  // namespace sim
