#include "platform/shell.h"

#include "platform/windows/win32.h"

#include <shellapi.h>

namespace korvane::platform {

namespace {

// The folder part of a full path, without its last separator.
std::wstring FolderOf(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

bool Execute(const wchar_t* file, const std::wstring& parameters, const std::wstring& folder) {
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", file, parameters.empty() ? nullptr : parameters.c_str(),
                        folder.empty() ? nullptr : folder.c_str(), SW_SHOWNORMAL));
    return result > 32;  // the documented boundary between success and an error code
}

}  // namespace

bool OpenWithDesktop(const std::string& path) {
    const std::wstring full = win32::FullWidePath(path);
    return Execute(full.c_str(), {}, FolderOf(full));
}

bool ShowInFileManager(const std::string& path) {
    // The whole path in quotes: Explorer reads a bare name up to its first comma, and a name with
    // one would select something else. Windows names cannot hold a quote.
    const std::wstring full = win32::FullWidePath(path);
    return Execute(L"explorer.exe", L"/select,\"" + full + L"\"", FolderOf(full));
}

}  // namespace korvane::platform
