#include "platform/user_temp.h"

#include "platform/windows/win32.h"

namespace korvane::platform {

// The user's own temporary folder (%TEMP%, inside the user's profile, closed to other users by
// the profile's permissions).
std::optional<std::string> UserTempFolder() {
    wchar_t buffer[MAX_PATH + 2];
    const DWORD n = ::GetTempPathW(MAX_PATH + 2, buffer);
    if (n == 0 || n > MAX_PATH + 1)
        return std::nullopt;
    std::string folder = win32::Utf8({buffer, n});
    if (folder.back() != '\\')
        folder.push_back('\\');
    ::CreateDirectoryW(win32::SystemPath(folder).c_str(), nullptr);  // the named folder may be gone
    const DWORD attributes = win32::AttributesOf(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return std::nullopt;
    }
    return folder;
}

}  // namespace korvane::platform
