#pragma once
// Standard output as the watch writes it: each row at once, its errors seen,
// and a blocked write given up on a stop request. One implementation per
// platform.
#include <string_view>

enum class Written { Done, Failed, Interrupted };

// Text in UTF-8 for standard output or standard error, after what stdio
// holds: a console shows it as Unicode whatever its code page, a file or a
// pipe gets the UTF-8 bytes as they are, on every platform alike.
void PrintOut(std::string_view text);
void PrintErr(std::string_view text);

// Line ends go out as written (LF), so a file gets the bytes Linux writes.
void KeepLineEndsAsWritten();

// Writes text whole; on Failed the cause is in errno.
Written WriteStandardOutput(std::string_view text);

// True when standard output is a regular file that already holds data
// (appended to), where a header would land in the middle.
bool StandardOutputHoldsData();

// Descriptors 0-2 left closed by the caller are taken by /dev/null opened
// the wrong way round, so that they fail as closed ones do and the port
// never becomes one of them.
void GuardStandardDescriptors();
