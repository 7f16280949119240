#pragma once

#include <optional>
#include <string>

namespace korvane::platform {

// The per-user private temporary folder, ending with the path separator: $XDG_RUNTIME_DIR when it
// is set, otherwise a folder of the user's own below the system temporary folder, created with
// mode 0700. A folder that is not the user's own or that others may enter is refused (nullopt).
std::optional<std::string> UserTempFolder();

}  // namespace korvane::platform
