#include "platform/trash.h"

#include "platform/filesystem.h"
#include "platform/windows/win32.h"

#include <shellapi.h>  // after the system header it needs

namespace korvane::platform {

namespace {

// The path as the shell takes it: full, and shorter than MAX_PATH (the shell takes no \\?\ form).
// Past MAX_PATH the file goes by its short (8.3) names, where its volume keeps them; empty when
// it has none that short.
std::wstring ShellPath(const std::string& path) {
    std::wstring full = win32::FullWidePath(path);
    if (full.size() < MAX_PATH)
        return full;
    const std::wstring system = win32::SystemPath(path);
    const DWORD size = ::GetShortPathNameW(system.c_str(), nullptr, 0);
    if (size == 0)
        return {};
    std::wstring shortPath(size, L'\0');
    const DWORD n = ::GetShortPathNameW(system.c_str(), shortPath.data(), size);
    if (n == 0 || n >= size)
        return {};
    shortPath.resize(n);
    if (shortPath.rfind(L"\\\\?\\UNC\\", 0) == 0)
        shortPath = L"\\\\" + shortPath.substr(8);
    else if (shortPath.rfind(L"\\\\?\\", 0) == 0)
        shortPath.erase(0, 4);
    return shortPath.size() < MAX_PATH ? shortPath : std::wstring();
}

}  // namespace

TrashResult MoveToTrash(const std::string& path) {
    // The recycle bin keeps where a file came from only for a full path. The list of names ends
    // with two NULs: the string's own and its terminator.
    std::wstring from = ShellPath(path);
    if (from.empty())
        return {std::nullopt, "the path is too long for the Recycle Bin: " + path};
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    // Where the bin cannot take the file (a share, many memory cards, a file larger than the bin)
    // the shell would delete it for good without a word. With the nuke warning it asks first,
    // saying so; a No leaves the file in place.
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_WANTNUKEWARNING;
    const int result = ::SHFileOperationW(&operation);
    if (operation.fAnyOperationsAborted)
        return {std::nullopt, "the Recycle Bin cannot take " + path + "; it stays where it is"};
    if (result != 0 || PathExists(path))
        return {std::nullopt, "the Recycle Bin did not take " + path};
    return {TrashedFile{path, {}, {}, {}}, {}};  // the recycle bin does not tell where
}

std::optional<std::string> RestoreFromTrash(const TrashedFile& place) {
    return "the recycle bin does not tell where " + place.original + " went";
}

}  // namespace korvane::platform
