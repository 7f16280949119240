#pragma once

// What the Windows twins share: the system header, a handle that closes itself, the system's text
// for an error and a file's identity. Paths are the ANSI code page's bytes, as everywhere in the
// program on Windows.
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

// Text of the ANSI code page (the program's paths) as the wide characters of the system's W calls.
std::wstring Wide(const std::string& text);

// path made absolute against the current folder, in wide characters; the path as it is when the
// system cannot.
std::wstring FullWidePath(const std::string& path);

// The system's own words for an error code, without the line break it ends with.
std::string SystemMessage(DWORD error);

// Opens path for its attributes only (a folder too); links are followed.
Handle OpenForInfo(const std::string& path);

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
