#pragma once
// The program's texts: the string table and the text constants.
#include <string_view>

namespace res {

// The string-table entry with this ID (UTF-8), or "" when there is none,
// as LoadString leaves an empty string. (Not named LoadString: windows.h
// makes that a macro.)
std::string_view LoadStringResource(unsigned id);

// Shown when the serial port cannot be opened. A text constant of the
// program, not a string-table entry.
inline constexpr std::string_view kOpenFailedText = "シリアルポートのオープンに失敗しました。";

// The LCD box's text when the dialog opens, one constant a line.
inline constexpr std::string_view kGreetingLine1 = "    Welcome!    ";
inline constexpr std::string_view kGreetingLine2 = " Holvarenta Ltd.";

// Shown by F1: there is no help file. The file name is put in for %s.
inline constexpr std::string_view kHelpUnavailableFormat = "ヘルプ ファイル %s.HLP を開けません。";

}  // namespace res
