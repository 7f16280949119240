/*
 * Lists a folder's entries through the Win32 find calls and identifies folders by volume serial
 * number and file index. Open checks the folder, starts the search and parks a Search behind dir_;
 * Next then hands out one entry per call, and the destructor closes the find handle and frees the
 * Search. Next returns false until Open has succeeded.
 */
#include "platform/directory.h"

#include <memory>

#include "platform/windows/win32.h"

namespace korvane::platform {

namespace {

struct Search {
    std::string folder;  // with its trailing separator
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data{};
    std::string name;      // the last entry's name, in UTF-8
    // FindFirstFileW delivers the first entry along with the handle, so Open sets this and Next
    // uses that entry before asking for another.
    bool pending = false;  // data holds an entry Next has not handed out yet
};

EntryKind KindOf(const std::string& path, const WIN32_FIND_DATAW& data) {
    DWORD attributes = data.dwFileAttributes;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // A link is taken for what it points to; one that points nowhere is neither.
        const auto info = win32::InfoOf(path);
        if (!info)
            return EntryKind::Other;
        attributes = info->dwFileAttributes;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return EntryKind::Folder;
    return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? EntryKind::Other : EntryKind::File;
}

}  // namespace

// Builds the same pair that Open stores in id_, so the two can be compared.
std::optional<FolderId> FolderIdOf(const std::string& folder) {
    const auto info = win32::InfoOf(folder);
    if (!info || (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return std::nullopt;
    return FolderId{info->dwVolumeSerialNumber, win32::FileIndex(*info)};
}

FolderReader::~FolderReader() {
    auto* search = static_cast<Search*>(dir_);
    if (search != nullptr && search->find != INVALID_HANDLE_VALUE)
        ::FindClose(search->find);
    delete search;
}

bool FolderReader::Open(const std::string& folder) {
    if (folder.empty())
        return false;
    const auto info = win32::InfoOf(folder);
    if (!info || (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return false;
    auto search = std::make_unique<Search>();
    search->folder = folder;
    // "C:\pics" becomes "C:\pics\", while "C:/pics/" stays as it is; Next appends bare names to
    // this.
    if (search->folder.back() != '\\' && search->folder.back() != '/')
        search->folder.push_back('\\');
    search->find = ::FindFirstFileW(win32::SystemPath(search->folder, L"*").c_str(), &search->data);
    if (search->find == INVALID_HANDLE_VALUE) {
        // A drive's root may have no entry at all, not even "." and "..".
        if (::GetLastError() != ERROR_FILE_NOT_FOUND)
            return false;
    } else {
        search->pending = true;
    }
    id_ = {info->dwVolumeSerialNumber, win32::FileIndex(*info)};
    dir_ = search.release();
    return true;
}

bool FolderReader::Next(const char*& name, EntryKind& kind) {
    auto* search = static_cast<Search*>(dir_);
    // An empty drive root opens without a find handle and ends here at once.
    if (search == nullptr || search->find == INVALID_HANDLE_VALUE)
        return false;
    for (;;) {
        if (!search->pending && !::FindNextFileW(search->find, &search->data))
            return false;
        search->pending = false;
        const wchar_t* n = search->data.cFileName;
        // Skips only "." and ".."; names such as ".git" or "..." pass.
        if (n[0] == L'.' && (n[1] == L'\0' || (n[1] == L'.' && n[2] == L'\0')))
            continue;
        search->name = win32::Utf8(n);
        // Points into the Search, so the next entry read overwrites it and the reader's end frees
        // it.
        name = search->name.c_str();
        kind = KindOf(search->folder + search->name, search->data);
        return true;
    }
}

}  // namespace korvane::platform
