#include "platform/user_temp.h"

#include "platform/windows/win32.h"

namespace korvane::platform {

// The user's own temporary folder (%TEMP%, inside the user's profile, closed to other users by
// the profile's permissions).
std::optional<std::string> UserTempFolder() {
    char buffer[MAX_PATH + 1];
    const DWORD n = ::GetTempPathA(sizeof buffer, buffer);
    if (n == 0 || n > MAX_PATH)
        return std::nullopt;
    std::string folder(buffer, n);
    if (folder.back() != '\\')
        folder.push_back('\\');
    ::CreateDirectoryA(folder.c_str(), nullptr);  // the folder the variable names may be gone
    const DWORD attributes = ::GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return std::nullopt;
    }
    return folder;
}

}  // namespace korvane::platform
