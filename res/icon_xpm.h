#pragma once
// Icon 128 (IDR_MAINFRAME): the board with its LCD, 16 colours, as XPM data.

namespace res {

const char* const* ProgramIconXpm32();  // 32 x 32
const char* const* ProgramIconXpm16();  // 16 x 16

}  // namespace res
