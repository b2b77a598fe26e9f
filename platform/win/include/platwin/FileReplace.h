#pragma once
// Putting a finished file in place of another in one step, so that a crash
// leaves either the old file or the new one, never half of one.
#include <string_view>

namespace plat {

// Flushes `from` to the disk and renames it over `to` (both Windows-style paths,
// resolved). False when either step fails; `from` is then left as it was.
bool ReplaceFile(std::string_view from, std::string_view to);

}  // namespace plat
