/*
 * Hands out the two program icons, whose pixel data comes from the included XPM files.
 */
#include "res/icon_xpm.h"

#include "res/pelidrome_16.xpm"
#include "res/pelidrome_32.xpm"

namespace res {

const char* const* ProgramIconXpm32() { return pelidrome_32_xpm; }
const char* const* ProgramIconXpm16() { return pelidrome_16_xpm; }

}  // namespace res
