#include "platform/files.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "platform/lock_file.h"
#include "platform/memory.h"
#include "platform/temp_names.h"
#include "platform/windows/win32.h"

// The writer keeps its file as a C runtime descriptor (the header's int), made from the Windows
// handle and turned back into it where the system is asked.
namespace korvane::platform {

namespace {

class ReadBytes final : public FileBytes {
  public:
    explicit ReadBytes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::span<const std::uint8_t> Bytes() const override { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kMostPerCall = DWORD{1} << 30;

// The handle still belongs to the descriptor: it is closed by _close, not by CloseHandle.
HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

bool WriteAll(HANDLE handle, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const DWORD chunk = size < kMostPerCall ? static_cast<DWORD>(size) : kMostPerCall;
        DWORD written = 0;
        // Success with nothing written counts as failure, or the loop would never end.
        if (!::WriteFile(handle, data, chunk, &written, nullptr) || written == 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// Removes a file, and looks whether it is gone: a removal can be told done and not be (Wine on a
// share removes the file once the last handle to it is closed, and the share refuses while one is
// open), so it is asked again for a moment. False when the file is still there.
bool RemovedForSure(const std::wstring& path) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0)
            ::Sleep(kReplacePauseMs);
        const bool deleted = ::DeleteFileW(path.c_str()) != FALSE;
        if (!deleted && ::GetLastError() == ERROR_FILE_NOT_FOUND)
            return true;
        if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
            ::GetLastError() == ERROR_FILE_NOT_FOUND) {
            return true;
        }
    }
    return false;
}

FileStamp StampOfInfo(const BY_HANDLE_FILE_INFORMATION& info) {
    return {true, info.dwVolumeSerialNumber, win32::FileIndex(info), win32::FileSize(info),
            win32::UnixNanoseconds(info.ftLastWriteTime)};
}

}  // namespace

std::unique_ptr<FileBytes> ReadFileBytes(const std::string& path, std::string* why) {
    return ReadFileBytes(path, ReadRules{}, why);
}

std::unique_ptr<FileBytes> ReadFileBytes(const std::string& path, const ReadRules& rules,
                                         std::string* why) {
    // Every refusal passes through here, so a caller may give a null why and still get the null
    // result.
    const auto refuse = [why](std::string reason) -> std::unique_ptr<FileBytes> {
        if (why != nullptr)
            *why = std::move(reason);
        return nullptr;
    };
    const std::wstring systemPath = win32::SystemPath(path);
    // A failed query is not refused here: the open below then fails as well or succeeds, and its
    // own error makes the better message.
    const DWORD attributes = ::GetFileAttributesW(systemPath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return refuse("not a regular file");
    // A link (a symbolic link, a junction) stands for somebody else's file.
    if (rules.ownFileOnly && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return refuse("a symbolic link, not a file of its own");
    }
    // With ownFileOnly, a link that appears after the attribute check is opened itself instead of
    // being followed.
    const win32::Handle file(::CreateFileW(
        systemPath.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
        FILE_FLAG_SEQUENTIAL_SCAN | (rules.ownFileOnly ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
        nullptr));
    if (!file.valid())
        return refuse(win32::SystemMessage(::GetLastError()));
    LARGE_INTEGER length{};
    // CreateFileW also opens devices and pipes, which have no length to read up to.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK || !::GetFileSizeEx(file.get(), &length))
        return refuse("not a regular file");
    const auto size = static_cast<std::size_t>(length.QuadPart);
    // The head is judged before memory for the whole file is taken. A limit of 64 bytes on a 10
    // byte file yields a head of 10. A reason returned by checkHead refuses the file; no reason
    // lets it through.
    if (rules.checkHead) {
        std::vector<std::uint8_t> head(std::min(rules.headBytes, size));
        std::size_t n = 0;
        while (n < head.size()) {
            DWORD got = 0;
            const auto want = static_cast<DWORD>(std::min<std::size_t>(head.size() - n, 1 << 20));
            if (!::ReadFile(file.get(), head.data() + n, want, &got, nullptr))
                return refuse(win32::SystemMessage(::GetLastError()));
            if (got == 0)
                break;
            n += got;
        }
        if (auto reason = rules.checkHead({head.data(), n}, size))
            return refuse(std::move(*reason));
        // Reading the head moved the file position. Without going back, the full read would miss
        // those bytes and end short of size.
        LARGE_INTEGER start{};
        if (!::SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN))
            return refuse(win32::SystemMessage(::GetLastError()));
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes = LargeBuffer(size + 1);  // one byte more shows a file that grew meanwhile
    } catch (const std::bad_alloc&) {
        return refuse("not enough memory to read the file");
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        DWORD n = 0;
        if (!::ReadFile(file.get(), bytes.data() + done,
                        left < kMostPerCall ? static_cast<DWORD>(left) : kMostPerCall, &n,
                        nullptr)) {
            return refuse(win32::SystemMessage(::GetLastError()));
        }
        if (n == 0)
            break;
        done += n;
    }
    // For a size of 100 the buffer has 101 bytes: an unchanged file stops at 100, a grown one
    // fills 101, a shortened one stops below 100. An empty file ends at 0 and gives a valid object
    // without bytes, not null.
    if (done != size)
        return refuse("the file changed while it was read");
    bytes.resize(size);
    return std::make_unique<ReadBytes>(std::move(bytes));
}

// A path that cannot be queried gives a default FileStamp, not an error.
FileStamp StampOf(const std::string& path) {
    const auto info = win32::InfoOf(path);
    return info ? StampOfInfo(*info) : FileStamp{};
}

FileStamp StampOfEntry(const std::string& path) {
    return StampOf(path);  // the Recycle Bin keeps its own identity of an item
}

namespace {

// The folder of target, ending with a separator (empty for a bare name: the working folder).
std::string FolderOf(const std::string& target) {
    const std::size_t slash = target.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
}

}  // namespace

std::vector<Temporary> TemporariesOf(const std::string& target) {
    std::vector<Temporary> found;
    const std::string folder = FolderOf(target);
    const std::string targetName = target.substr(folder.size());
    WIN32_FIND_DATAW data{};
    const HANDLE find = ::FindFirstFileW(win32::SystemPath(target + ".*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return found;
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const std::int64_t nowNs = win32::UnixNanoseconds(now);
    do {
        const std::string name = win32::Utf8(data.cFileName);
        if (!IsTempNameOf(name, targetName) ||
            (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
                0) {
            continue;
        }
        std::uint8_t head[4] = {};
        DWORD n = 0;
        bool read = false;
        {
            const win32::Handle file(::CreateFileW(win32::SystemPath(folder + name).c_str(),
                                                   GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                                   FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            read = file.valid() && ::ReadFile(file.get(), head, sizeof head, &n, nullptr);
        }
        if (read) {
            found.push_back({folder + name,
                             (nowNs - win32::UnixNanoseconds(data.ftLastWriteTime)) / 1000000000,
                             !LooksUnfinished(head, n)});
        }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return found;
}

namespace {}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& target) : target_(target) {
    // Windows has no unnamed files: a named one, cleared away by a later Commit if we are killed.
    DWORD error = ERROR_SUCCESS;
    // Only a name already taken leads to another try, at most 100 times. Other errors, such as a
    // missing folder, would come back for each new name, so they end the loop.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temp_ = TempNameFor(target);
        win32::Handle file(::CreateFileW(win32::SystemPath(temp_).c_str(), GENERIC_WRITE, 0,
                                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) {
            error = ::GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
                break;
            continue;
        }
        fd_ = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file.get()), _O_BINARY);
        if (fd_ >= 0) {
            // The descriptor now owns the handle. Without Release both would close it.
            file.Release();
        } else {
            error = ERROR_TOO_MANY_OPEN_FILES;
            // The file was opened without delete sharing, so DeleteFileW would fail while the
            // handle is open.
            file.Reset();
            ::DeleteFileW(win32::SystemPath(temp_).c_str());
            break;
        }
    }
    if (fd_ < 0) {
        error_ = win32::SystemMessage(error);
        // After 100 collisions temp_ names a file that is not ours; clearing it keeps the
        // destructor from deleting that file.
        temp_.clear();
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd_ >= 0)
        ::_close(fd_);
    if (!committed_ && !temp_.empty() && !RemovedForSure(win32::SystemPath(temp_)))
        RemoveLater(temp_);  // the share is gone for now
}

// The first message is kept, as later errors tend to be consequences of it.
void AtomicFileWriter::Fail(int error) {
    if (!failed_ && error_.empty())
        error_ = win32::SystemMessage(static_cast<DWORD>(error));
    failed_ = true;
}

void AtomicFileWriter::Write(const std::uint8_t* data, std::size_t size) {
    if (ok() && !WriteAll(HandleOf(fd_), data, size))
        Fail(static_cast<int>(::GetLastError()));
}

void AtomicFileWriter::WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
    if (!ok())
        return;
    // Like pwrite: the position for the next Write stays where it was.
    const HANDLE handle = HandleOf(fd_);
    LARGE_INTEGER here{}, there{};
    there.QuadPart = static_cast<LONGLONG>(offset);
    // With the position at 1000, writing 4 bytes at offset 0 puts the position back to 1000, so
    // the next Write continues there. A failure in any of the four steps fails the writer, since
    // the position is then unknown.
    if (!::SetFilePointerEx(handle, LARGE_INTEGER{}, &here, FILE_CURRENT) ||
        !::SetFilePointerEx(handle, there, nullptr, FILE_BEGIN) || !WriteAll(handle, data, size) ||
        !::SetFilePointerEx(handle, here, nullptr, FILE_BEGIN)) {
        Fail(static_cast<int>(::GetLastError()));
    }
}

namespace {

// A share refuses the replacement while another computer has the old file open (it reads the
// list; SMB says "access denied", or tells a sharing violation; Wine on a FUSE share, whose rename
// the share refuses with EBUSY, a lock violation).
bool IsRefusal(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
           error == ERROR_LOCK_VIOLATION;
}

// move asked again for a while when the file system refuses it; GetLastError tells the last
// refusal.
template <typename Move>
bool Retried(const Move& move) {
    for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
        if (attempt > 0)
            ::Sleep(kReplacePauseMs);
        if (move())
            return true;
        if (!IsRefusal(::GetLastError()))
            return false;
    }
    return false;
}

// The bytes of from written over to's, in place; GetLastError tells a failure.
bool CopyInto(const std::wstring& from, const std::wstring& to) {
    const win32::Handle in(::CreateFileW(from.c_str(), GENERIC_READ, kShareAll, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!in.valid())
        return false;
    const win32::Handle out(::CreateFileW(to.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.valid()) {
        // (a share's client that still knows to for a moment after another computer removed it
        // tells it missing, where it would make it: a refusal, asked again)
        if (::GetLastError() == ERROR_FILE_NOT_FOUND)
            ::SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    std::uint8_t buffer[1 << 16];
    DWORD got = 0;
    bool copied = true;
    while (copied && (copied = ::ReadFile(in.get(), buffer, sizeof buffer, &got, nullptr)) &&
           got > 0) {
        copied = WriteAll(out.get(), buffer, got);
    }
    return copied && ::SetEndOfFile(out.get()) && ::FlushFileBuffers(out.get());
}

}  // namespace

bool AtomicFileWriter::Commit() {
    if (!ok()) {
        if (error_.empty())
            error_ = "the file could not be written";
        return false;
    }
    if (!::FlushFileBuffers(HandleOf(fd_))) {
        Fail(static_cast<int>(::GetLastError()));
        return false;
    }
    const bool closed = ::_close(fd_) == 0;
    fd_ = -1;
    if (!closed) {
        Fail(static_cast<int>(::GetLastError()));
        return false;
    }
    // One rename over the old file: one step on the disk and on a share (SMB renames with
    // "replace if exists" at once, where ReplaceFile takes several steps over the network, with a
    // moment between them in which there is no list). The old file's attributes (hidden, say) are
    // given to the new one.
    const std::wstring target = win32::SystemPath(target_);
    // A client that can rename no file (Wine on a FUSE share renames an open file, which the share
    // refuses) would take the old file away and put nothing in its place: the new file is first
    // renamed to a name of its own, which costs nothing to refuse.
    const std::string moved = TempNameFor(target_);
    if (!::MoveFileExW(win32::SystemPath(temp_).c_str(), win32::SystemPath(moved).c_str(),
                       MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        refused_ = IsRefusal(error);
        Fail(static_cast<int>(error));
        return false;
    }
    temp_ = moved;
    renamed_ = true;
    const std::wstring temp = win32::SystemPath(temp_);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    const bool replaced = Retried([&] {
        return ::MoveFileExW(temp.c_str(), target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    });
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (replaced && attributes != INVALID_FILE_ATTRIBUTES && (attributes & kKept) != 0)
        ::SetFileAttributesW(target.c_str(), attributes & kKept);
    if (!replaced) {
        const DWORD error = ::GetLastError();
        refused_ = IsRefusal(error);
        Fail(static_cast<int>(error));
        return false;
    }
    committed_ = true;
    stamp_ = StampOf(target_);
    RemoveStaleTemporaries(target_);
    return true;
}

bool AtomicFileWriter::KeepAs(const std::string& path) {
    if (!refused_ || committed_)
        return false;
    const std::wstring temp = win32::SystemPath(temp_);
    const std::wstring aside = win32::SystemPath(path);
    // (Where the new file could not be renamed at all, a rename over path is not tried: such a
    // share's client may take the old file away before it fails.)
    if (renamed_ && ::MoveFileExW(temp.c_str(), aside.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        committed_ = true;
        temp_ = path;
        return true;
    }
    // A client that renames no file it has open itself (Wine's, on some shares) refuses this one
    // too: the bytes are written into path in place (what was there is no list, only a save that
    // waits, and every save that waited is in this one), asked again while another reads it. The
    // temporary goes with the writer.
    return Retried([&] { return CopyInto(temp, aside); });
}

namespace lock_file {

Made CreateExclusive(const std::string& path, const std::string& text) {
    win32::Handle file(::CreateFileW(win32::SystemPath(path).c_str(), GENERIC_WRITE, kShareAll,
                                     nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Made::Exists
                                                                           : Made::Failed;
    }
    DWORD written = 0;
    ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return Made::Created;
}

bool Rewrite(const std::string& path, const std::string& text) {
    win32::Handle file(::CreateFileW(win32::SystemPath(path).c_str(), GENERIC_WRITE, kShareAll,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return false;
    DWORD written = 0;
    return ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written,
                       nullptr) != 0 &&
           written == text.size();
}

std::string Read(const std::string& path) {
    win32::Handle file(::CreateFileW(win32::SystemPath(path).c_str(), GENERIC_READ, kShareAll,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return {};
    char text[1024];
    DWORD got = 0;
    if (!::ReadFile(file.get(), text, sizeof text, &got, nullptr))
        return {};
    return std::string(text, got);
}

std::string ComputerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = L"";
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(name, &length) || length == 0)
        return "this computer";
    return win32::Utf8(std::wstring_view(name, length));
}

int ProcessId() {
    return static_cast<int>(::GetCurrentProcessId());
}

bool ProcessRuns(int id) {
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (process == nullptr)
        return ::GetLastError() == ERROR_ACCESS_DENIED;  // another user's: it runs
    const bool runs = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return runs;
}

}  // namespace lock_file

void RemoveFile(const std::string& path) {
    RemovedForSure(win32::SystemPath(path));
}

// Creates the last folder of the path only; a missing parent or an existing folder gives false.
bool CreateFolder(const std::string& path) {
    return ::CreateDirectoryW(win32::SystemPath(path).c_str(), nullptr) != 0;
}

bool CopyNewFile(const std::string& source, const std::string& destination) {
    // CopyFile refuses an existing destination when told to and removes a partial copy itself.
    const std::wstring from = win32::SystemPath(source);
    const DWORD attributes = ::GetFileAttributesW(from.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           ::CopyFileW(from.c_str(), win32::SystemPath(destination).c_str(), TRUE) != 0;
}

bool MoveNewFile(const std::string& source, const std::string& destination) {
    // Without MOVEFILE_REPLACE_EXISTING an existing destination is refused; to another volume the
    // system copies and removes the source.
    return ::MoveFileExW(win32::SystemPath(source).c_str(), win32::SystemPath(destination).c_str(),
                         MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace korvane::platform
