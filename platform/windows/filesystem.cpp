/*
 * Answers questions about paths by asking the system on each call, keeping no state, so an answer
 * may be outdated once another process changes the file.
 */
#include "platform/filesystem.h"

#include <vector>

#include "platform/windows/win32.h"

namespace korvane::platform {

bool PathExists(const std::string& path) {
    return !path.empty() && win32::OpenForInfo(path).valid();
}

// False does not mean that the path exists: an empty path or an error such as denied access also
// gives false. The error must be read before another system call replaces it.
bool SurelyAbsent(const std::string& path) {
    if (path.empty() || win32::AttributesOf(path) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool OpensAsFile(const std::string& path) {
    if (path.empty())
        return false;
    const DWORD attributes = win32::AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    return win32::Handle(::CreateFileW(win32::SystemPath(path).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
        .valid();
}

// Two hard links to one file match; paths that cannot be queried do not, even when equal.
bool SameFile(const std::string& a, const std::string& b) {
    const auto ia = win32::InfoOf(a);
    const auto ib = win32::InfoOf(b);
    return ia && ib && ia->dwVolumeSerialNumber == ib->dwVolumeSerialNumber &&
           win32::FileIndex(*ia) == win32::FileIndex(*ib);
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty())
        return path;
    return win32::Utf8(win32::FullWidePath(path));
}

std::string ExecutablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        // A result as long as the buffer was cut off, so the buffer doubles, from 260 to 520
        // characters, and the call is repeated.
        if (n < buffer.size())
            return win32::Utf8({buffer.data(), n});
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace korvane::platform
