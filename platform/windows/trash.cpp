#include "platform/trash.h"

#include "platform/windows/win32.h"

#include <shellapi.h>

namespace korvane::platform {

TrashResult MoveToTrash(const std::string& path) {
    // The recycle bin keeps where a file came from only for a full path. The list of names ends
    // with two NULs: the string's own and its terminator.
    std::wstring from = win32::FullWidePath(path);
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION;
    // An operation the user cancelled in the shell's own window leaves the file in place.
    if (::SHFileOperationW(&operation) != 0 || operation.fAnyOperationsAborted)
        return {std::nullopt, "the recycle bin did not take " + path};
    return {TrashedFile{path, {}, {}, {}}, {}};  // the recycle bin does not tell where
}

std::optional<std::string> RestoreFromTrash(const TrashedFile& place) {
    return "the recycle bin does not tell where " + place.original + " went";
}

}  // namespace korvane::platform
