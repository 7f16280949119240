#pragma once

// What the Windows twins share: the system header, a handle that closes itself, the system's text
// for an error and a file's identity. The program's paths are UTF-8 on Windows; every call of the
// system that takes or gives a name is a wide-character (W) call, so that every name a user can
// make works whatever the ANSI code page, and paths past MAX_PATH go in the \\?\ form.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::platform::win32 {

class Handle {
  public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() { Reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    HANDLE Release() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }
    void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        if (valid())
            ::CloseHandle(handle_);
        handle_ = handle;
    }

  private:
    HANDLE handle_;
};

// UTF-8 (the program's paths and texts) as the wide characters of the system's W calls, and back.
// A byte that is not UTF-8 becomes U+FFFD.
std::wstring Wide(std::string_view text);
std::string Utf8(std::wstring_view text);

// Text in the ANSI code page of this Windows (what lists written by older builds hold) as UTF-8.
std::string Utf8FromAnsi(std::string_view text);

// path made absolute against the current folder, in wide characters, with backslashes; the path as
// it is when the system cannot. Without the \\?\ form: what the shell and a message take. The last
// part is kept as it is: a file named as a device ("CON.jpg", made on Linux) stays that file, where
// the system would make the whole path "\\.\CON".
std::wstring FullWidePath(const std::string& path);

// Whether a part of a path is the name of a device as the plain form reads it (CON, PRN, AUX, NUL,
// COM1 to COM9, LPT1 to LPT9, with any extension): only the \\?\ form reaches such a file.
bool IsDeviceName(std::wstring_view part);

// path as the file calls take it: FullWidePath, put in the \\?\ form (\\?\UNC\ for a share) when
// it is too long for the plain form, or names a device. Windows before 10 1607, and 10 without the
// long-path policy, take only that form past MAX_PATH; the form turns off the system's clean-up of
// "." and "..", which FullWidePath has already done.
std::wstring SystemPath(const std::string& path);

// SystemPath of a folder and one more part (a name, or a pattern such as "*").
std::wstring SystemPath(const std::string& folder, std::wstring_view part);

// The system's own words for an error code, without the line break it ends with.
std::string SystemMessage(DWORD error);

// Opens path for its attributes only (a folder too); links are followed.
Handle OpenForInfo(const std::string& path);

// The attributes of path; INVALID_FILE_ATTRIBUTES (and the error in GetLastError) when the system
// does not answer.
DWORD AttributesOf(const std::string& path);

// Size, times, volume and file index of an open file or folder; nullopt when the system refuses.
std::optional<BY_HANDLE_FILE_INFORMATION> InfoOf(HANDLE handle);
std::optional<BY_HANDLE_FILE_INFORMATION> InfoOf(const std::string& path);

inline std::uint64_t FileIndex(const BY_HANDLE_FILE_INFORMATION& info) {
    return (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
}

inline std::uint64_t FileSize(const BY_HANDLE_FILE_INFORMATION& info) {
    return (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
}

// A file time (100 ns steps since 1601) as nanoseconds since 1970.
inline std::int64_t UnixNanoseconds(const FILETIME& time) {
    constexpr std::int64_t kFrom1601To1970 = 116444736000000000;  // in 100 ns steps
    const auto ticks =
        static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
    return (ticks - kFrom1601To1970) * 100;
}

}  // namespace korvane::platform::win32
