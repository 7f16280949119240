#include "platform/windows/win32.h"

#include <algorithm>
#include <utility>

namespace korvane::platform::win32 {

namespace {

// The first call measures and the second fills. The size is passed explicitly, so text needs no
// terminating NUL and none is counted in the result.
std::wstring WideOf(UINT codePage, std::string_view text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
    return wide;
}

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// A full path the system would cut at MAX_PATH: a folder's name must leave room for a file of
// 8.3 (12 characters), so the plain form ends 12 short of it for folders.
constexpr std::size_t kLongPath = MAX_PATH - 12;

// A full path in the \\?\ form when it is too long for the plain one (\\?\UNC\ for a share's
// \\server\share\...).
bool NamesADevice(std::wstring_view full) {
    // Checks folders as well as the last part. Doubled separators give empty parts, which match no
    // device.
    std::size_t start = 0;
    while (start < full.size()) {
        std::size_t end = start;
        while (end < full.size() && !IsSeparator(full[end]))
            ++end;
        if (IsDeviceName(full.substr(start, end - start)))
            return true;
        start = end + 1;
    }
    return false;
}

// Expects a full path with backslashes. With MAX_PATH at 260 the limit is 248: a path of 247
// characters stays plain, one of 248 gets the prefix.
std::wstring LongForm(std::wstring full) {
    if (full.rfind(L"\\\\?\\", 0) == 0 || (full.size() < kLongPath && !NamesADevice(full)))
        return full;
    // The two leading separators are dropped: \\server\share\a becomes \\?\UNC\server\share\a.
    if (full.size() > 2 && IsSeparator(full[0]) && IsSeparator(full[1]))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

}  // namespace

bool IsDeviceName(std::wstring_view part) {
    // Cut at the first dot, not the last, then stripped of trailing spaces: "NUL.tar.gz" and "nul
    // .txt" both count as NUL.
    std::wstring_view base = part.substr(0, part.find(L'.'));
    while (!base.empty() && base.back() == L' ')
        base.remove_suffix(1);
    // Folds only a to z of text, so name must be given in upper case.
    const auto is = [](std::wstring_view text, std::wstring_view name) {
        return text.size() == name.size() &&
               std::equal(text.begin(), text.end(), name.begin(), [](wchar_t a, wchar_t b) {
                   return (a >= L'a' && a <= L'z' ? a - L'a' + L'A' : a) == b;
               });
    };
    if (is(base, L"CON") || is(base, L"PRN") || is(base, L"AUX") || is(base, L"NUL"))
        return true;
    // The size test comes first and keeps base[3] in range; "COM0" and "COM10" are ordinary names.
    return base.size() == 4 && base[3] >= L'1' && base[3] <= L'9' &&
           (is(base.substr(0, 3), L"COM") || is(base.substr(0, 3), L"LPT"));
}

std::wstring Wide(std::string_view text) {
    return WideOf(CP_UTF8, text);
}

std::string Utf8(std::wstring_view text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

std::string Utf8FromAnsi(std::string_view text) {
    return Utf8(WideOf(CP_ACP, text));
}

std::wstring FullWidePath(const std::string& path) {
    std::wstring wide = Wide(path);
    for (wchar_t& c : wide) {
        if (c == L'/')
            c = L'\\';
    }
    // Already in the \\?\ form: taken as it stands.
    if (wide.rfind(L"\\\\?\\", 0) == 0)
        return wide;
    // The folder made full; the name after it as it is (a device's name would take the whole).
    const std::size_t slash = wide.find_last_of(L'\\');
    // A device's name is set aside with its leading backslash while the folder is resolved:
    // "CON.jpg" splits into ".\" and "\CON.jpg".
    std::wstring name;
    if (slash == std::wstring::npos && IsDeviceName(wide)) {
        name = L"\\" + wide;
        wide = L".\\";
    } else if (slash != std::wstring::npos && slash + 1 < wide.size() &&
               IsDeviceName(std::wstring_view(wide).substr(slash + 1))) {
        name = wide.substr(slash);
        wide.resize(slash + 1);
    }
    const DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return wide + name;
    // The measuring call counts the terminating NUL, the filling call does not. A written value of
    // length or more means the path outgrew the buffer in between, for instance after a change of
    // current folder.
    std::wstring full(length, L'\0');
    const DWORD written = ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length)
        return wide + name;
    full.resize(written);
    // The name brings its own backslash, so "C:\pics\" loses its last one before "\CON.jpg" is
    // added.
    if (!name.empty() && !full.empty() && IsSeparator(full.back()))
        full.pop_back();
    return full + name;
}

std::wstring SystemPath(const std::string& path) {
    return LongForm(FullWidePath(path));
}

std::wstring SystemPath(const std::string& folder, std::wstring_view part) {
    std::wstring full = FullWidePath(folder);
    if (!full.empty() && !IsSeparator(full.back()))
        full.push_back(L'\\');
    // Joined after the folder is resolved, so part is taken literally: it must hold no ".." or
    // forward slash. LongForm then measures the whole path.
    full.append(part);
    return LongForm(std::move(full));
}

std::string SystemMessage(DWORD error) {
    wchar_t* text = nullptr;
    // The system allocates the text, hence the LocalFree below, which accepts null after a
    // failure. Inserts are ignored because there are no arguments to fill them.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length > 0 && text != nullptr ? Utf8({text, length})
                                                        : "system error " + std::to_string(error);
    ::LocalFree(text);
    // The full stop goes too, so the words fit inside a longer message.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

Handle OpenForInfo(const std::string& path) {
    // No access rights asked: attributes only, so that a file somebody holds open still answers.
    return Handle(::CreateFileW(SystemPath(path).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Unlike OpenForInfo, this describes a link itself, so a caller can see its reparse point flag.
DWORD AttributesOf(const std::string& path) {
    if (path.empty()) {
        ::SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    return ::GetFileAttributesW(SystemPath(path).c_str());
}

std::optional<BY_HANDLE_FILE_INFORMATION> InfoOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    return info;
}

std::optional<BY_HANDLE_FILE_INFORMATION> InfoOf(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    // Closes itself on return; the information is a copy and outlives it.
    const Handle handle = OpenForInfo(path);
    return handle.valid() ? InfoOf(handle.get()) : std::nullopt;
}

}  // namespace korvane::platform::win32
