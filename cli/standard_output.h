#pragma once
// Standard output as the watch writes it: each row at once, its errors seen,
// and a blocked write given up on a stop request. One implementation per
// platform.
#include <string_view>

enum class Written { Done, Failed, Interrupted };

// Writes text whole; on Failed the cause is in errno.
Written WriteStandardOutput(std::string_view text);

// True when standard output is a regular file that already holds data
// (appended to), where a header would land in the middle.
bool StandardOutputHoldsData();

// Descriptors 0-2 left closed by the caller are taken by /dev/null opened
// the wrong way round, so that they fail as closed ones do and the port
// never becomes one of them.
void GuardStandardDescriptors();
