#pragma once
// Faces by the name they are installed under. wxFont::SetFaceName checks a
// name against the families' names in the locale's language, so under a
// Japanese locale it refuses "IPAGothic" (listed as "IPAゴシック") and the
// window would look different from one locale to the next.
#include <initializer_list>

#include <wx/string.h>

namespace sim {

// The first of families that is installed, by any of its names; empty when
// none is.
wxString FirstInstalledFace(std::initializer_list<const char*> families);

}  // namespace sim
