#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace korvane::platform {

// What an entry of a folder is. A symbolic link counts as what it points to; a link that points
// nowhere, like anything else that is neither, is Other.
enum class EntryKind { File, Folder, Other };

// A folder's identity on its device, to notice a folder reached twice.
struct FolderId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend auto operator<=>(const FolderId&, const FolderId&) = default;
};

// The identity of a folder (through links), as FolderReader::Id tells it; nothing when there is
// no folder there.
std::optional<FolderId> FolderIdOf(const std::string& folder);

// Reads the entries of one folder, except "." and "..", in the order the file system gives them.
class FolderReader {
  public:
    FolderReader() = default;
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // False when the folder cannot be read.
    bool Open(const std::string& folder);
    FolderId Id() const { return id_; }
    // The next entry; false at the end. name stays valid until the next call.
    bool Next(const char*& name, EntryKind& kind);

  private:
    void* dir_ = nullptr;
    FolderId id_;
};

}  // namespace korvane::platform
