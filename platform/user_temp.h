#pragma once

#include <optional>
#include <string>

namespace korvane::platform {

// The per-user private temporary folder, ending with the path separator: $XDG_RUNTIME_DIR when it
// is set and private, otherwise "korvane" below $XDG_CACHE_HOME (or ~/.cache), otherwise a folder
// of the user's own below the system temporary folder; the last two are created with mode 0700.
// Private means a real folder (not a link), the user's own, closed to everybody else. nullopt
// when none of them is.
std::optional<std::string> UserTempFolder();

}  // namespace korvane::platform
