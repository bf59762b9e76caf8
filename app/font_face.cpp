/*
 * Looks for a family among the obtained names, ignoring case.
 */
#include "app/font_face.h"

bool ObtainedFace::IsNamed(const wxString& family) const {
    for (const wxString& name : families) {
        if (name.IsSameAs(family, false)) return true;
    }
    return false;
}
