#include "platform/module.h"

#include <limits>
#include <vector>

#include "platform/temp_names.h"
#include "platform/user_temp.h"
#include "platform/windows/win32.h"

namespace korvane::platform {

namespace {

class WindowsModule final : public Module {
  public:
    WindowsModule(HMODULE module, std::string file, HANDLE guard)
        : module_(module), file_(std::move(file)), guard_(guard) {}
    ~WindowsModule() override {
        ::FreeLibrary(module_);
        guard_.Reset();
        if (!file_.empty())
            ::DeleteFileW(win32::SystemPath(file_).c_str());
    }
    void* Symbol(const char* name) const override {
        return reinterpret_cast<void*>(::GetProcAddress(module_, name));
    }

  private:
    HMODULE module_;
    std::string file_;     // the file written for a library loaded from memory
    win32::Handle guard_;  // keeps that file closed to writers while it is loaded
};

}  // namespace

namespace {

HMODULE LoadLibraryAt(const std::string& path) {
    return ::LoadLibraryExW(win32::SystemPath(path).c_str(), nullptr,
                            LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace

std::unique_ptr<Module> LoadModule(const std::string& path, std::string& why) {
    const HMODULE module = LoadLibraryAt(path);
    if (module == nullptr) {
        why = win32::SystemMessage(::GetLastError());
        return nullptr;
    }
    return std::make_unique<WindowsModule>(module, std::string(), INVALID_HANDLE_VALUE);
}

// Windows loads libraries from files only. The bytes go to a new file in the user's private
// temporary folder, which is then held open without write sharing: from that moment until the
// library is released nobody can change it, and the loader maps exactly what was written. The
// holding handle deletes the file when it closes, which it does however the process ends (its
// exit skips the release, a kill too); copies of earlier runs that could not go so go here.
std::unique_ptr<Module> LoadModuleFromMemory(std::span<const std::uint8_t> bytes,
                                             const std::string& name, std::string& why) {
    const auto folder = UserTempFolder();
    if (!folder) {
        why = "no private temporary folder";
        return nullptr;
    }
    for (const Temporary& old : TemporariesOf(*folder + name))
        ::DeleteFileW(win32::SystemPath(old.path).c_str());  // (one another Korvane maps stays)
    // A loader that will not share the file with its deletion refuses the first way: then it is
    // held as before, removed at the release or by the next run.
    for (const bool deleteOnClose : {true, false}) {
        std::string path;
        {
            win32::Handle file;
            for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
                path = TempNameFor(*folder + name);
                file.Reset(::CreateFileW(win32::SystemPath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                         CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr));
                if (!file.valid() && ::GetLastError() != ERROR_FILE_EXISTS)
                    break;
            }
            if (!file.valid()) {
                why = "cannot create the library's file: " + win32::SystemMessage(::GetLastError());
                return nullptr;
            }
            DWORD written = 0;
            if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                             nullptr) ||
                written != bytes.size()) {
                why = "cannot fill the library's file: " + win32::SystemMessage(::GetLastError());
                file.Reset();
                ::DeleteFileW(win32::SystemPath(path).c_str());
                return nullptr;
            }
        }
        win32::Handle guard(::CreateFileW(
            win32::SystemPath(path).c_str(), GENERIC_READ | (deleteOnClose ? DELETE : 0),
            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_ATTRIBUTE_NORMAL | (deleteOnClose ? FILE_FLAG_DELETE_ON_CLOSE : 0), nullptr));
        if (!guard.valid()) {
            why = "cannot hold the library's file: " + win32::SystemMessage(::GetLastError());
            ::DeleteFileW(win32::SystemPath(path).c_str());
            return nullptr;
        }
        const HMODULE module = LoadLibraryAt(path);
        if (module != nullptr)
            return std::make_unique<WindowsModule>(module, path, guard.Release());
        const DWORD error = ::GetLastError();
        why = win32::SystemMessage(error);
        guard.Reset();
        ::DeleteFileW(win32::SystemPath(path).c_str());
        if (error != ERROR_SHARING_VIOLATION)
            break;
    }
    return nullptr;
}

// The file is held open without write or delete sharing from before its bytes are read until the
// library is released: nobody can change, rename or replace it in between, so the loader maps the
// bytes that were approved.
std::unique_ptr<Module> LoadCheckedModule(const std::string& path, const ModuleCheck& accept,
                                          std::string& why) {
    win32::Handle held(::CreateFileW(win32::SystemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!held.valid()) {
        why = "cannot open the library's file: " + win32::SystemMessage(::GetLastError());
        return nullptr;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(held.get(), &size) || size.QuadPart < 0 ||
        size.QuadPart > std::numeric_limits<DWORD>::max()) {
        why = "cannot size the library's file";
        return nullptr;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
    DWORD read = 0;
    if (!bytes.empty() &&
        (!::ReadFile(held.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
         read != bytes.size())) {
        why = "cannot read the library's file: " + win32::SystemMessage(::GetLastError());
        return nullptr;
    }
    if (!accept(bytes)) {
        why = "the library's file is not the one expected";
        return nullptr;
    }
    const HMODULE module = LoadLibraryAt(path);
    if (module == nullptr) {
        why = win32::SystemMessage(::GetLastError());
        return nullptr;
    }
    // The recorded copy stays when the library is released (the next start reuses it).
    return std::make_unique<WindowsModule>(module, std::string(), held.Release());
}

}  // namespace korvane::platform
