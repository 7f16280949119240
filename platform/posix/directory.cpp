/*
 * Lists a folder through one directory stream and sorts its entries into kinds. Open keeps the
 * stream and the folder's identity, Next walks the stream and has KindOf judge each name, and the
 * destructor closes it. Until an Open succeeds, Next reports the end at once.
 */
#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace korvane::platform {

namespace {

EntryKind KindOf(int folderFd, const char* name, unsigned char type) {
    // A type that readdir already tells spares a stat for that entry.
    switch (type) {
        case DT_REG:
            return EntryKind::File;
        case DT_DIR:
            return EntryKind::Folder;
        case DT_LNK:
        case DT_UNKNOWN:
            break;
        default:
            return EntryKind::Other;
    }
    // A link is taken for what it points to; some file systems do not tell the type at all.
    struct stat st {};
    // Flags of 0 follow the link, so a dangling one fails here and becomes Other.
    if (::fstatat(folderFd, name, &st, 0) != 0)
        return EntryKind::Other;
    if (S_ISDIR(st.st_mode))
        return EntryKind::Folder;
    return S_ISREG(st.st_mode) ? EntryKind::File : EntryKind::Other;
}

}  // namespace

std::optional<FolderId> FolderIdOf(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return FolderId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

FolderReader::~FolderReader() {
    if (dir_ != nullptr)
        ::closedir(static_cast<DIR*>(dir_));
}

bool FolderReader::Open(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    struct stat st {};
    // Asked of the open descriptor, not the path, so the identity is the read folder's even if the
    // path is renamed meanwhile.
    if (::fstat(::dirfd(dir), &st) != 0) {
        ::closedir(dir);
        return false;
    }
    dir_ = dir;
    id_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

bool FolderReader::Next(const char*& name, EntryKind& kind) {
    auto* dir = static_cast<DIR*>(dir_);
    if (dir == nullptr)
        return false;
    while (const dirent* entry = ::readdir(dir)) {
        const char* n = entry->d_name;
        // Whole names are compared: ".git" and "..." are still listed.
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        name = n;
        kind = KindOf(::dirfd(dir), n, entry->d_type);
        return true;
    }
    return false;
}

}  // namespace korvane::platform
