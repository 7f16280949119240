#include "platform/trash.h"

#include "platform/filesystem.h"
#include "platform/windows/win32.h"

#include <shellapi.h>  // after the system header it needs

namespace korvane::platform {

namespace {

// The path as the shell takes it: full, and shorter than MAX_PATH (the shell takes no \\?\ form).
// Past MAX_PATH its folders go by their short (8.3) names, where the volume keeps them; the file
// keeps its own name, which the bin gives back on a restore. Empty when that is still too long.
std::wstring ShellPath(const std::string& path) {
    std::wstring full = win32::FullWidePath(path);
    if (full.size() < MAX_PATH)
        return full;
    const std::size_t slash = full.find_last_of(L'\\');
    if (slash == std::wstring::npos)
        return {};
    const std::wstring folder = win32::SystemPath(win32::Utf8(full.substr(0, slash)));
    const DWORD size = ::GetShortPathNameW(folder.c_str(), nullptr, 0);
    if (size == 0)
        return {};
    std::wstring shortFolder(size, L'\0');
    const DWORD n = ::GetShortPathNameW(folder.c_str(), shortFolder.data(), size);
    if (n == 0 || n >= size)
        return {};
    shortFolder.resize(n);
    if (shortFolder.rfind(L"\\\\?\\UNC\\", 0) == 0)
        shortFolder = L"\\\\" + shortFolder.substr(8);
    else if (shortFolder.rfind(L"\\\\?\\", 0) == 0)
        shortFolder.erase(0, 4);
    std::wstring shorter = shortFolder + full.substr(slash);
    return shorter.size() < MAX_PATH ? shorter : std::wstring();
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
