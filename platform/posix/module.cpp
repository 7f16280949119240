#include "platform/module.h"

#include "platform/posix/write_all.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/temp_names.h"
#include "platform/user_temp.h"

namespace korvane::platform {

namespace {

class PosixModule final : public Module {
  public:
    explicit PosixModule(void* handle) : handle_(handle) {}
    ~PosixModule() override { ::dlclose(handle_); }
    void* Symbol(const char* name) const override { return ::dlsym(handle_, name); }

  private:
    void* handle_;
};

}  // namespace

std::unique_ptr<Module> LoadModule(const std::string& path, std::string& why) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        why = error ? error : "cannot load";
        return nullptr;
    }
    return std::make_unique<PosixModule>(handle);
}

namespace {

std::unique_ptr<Module> LoadFromPrivateCopy(std::span<const std::uint8_t> bytes,
                                            const std::string& name, std::string& why) {
    const auto folder = UserTempFolder();
    if (!folder) {
        why = "no private folder to load the library from";
        return nullptr;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = TempNameFor(*folder + name);
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0500);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            why = std::string("cannot make a private copy of the library: ") + std::strerror(errno);
            return nullptr;
        }
        const bool written = posix::WriteAll(fd, bytes.data(), bytes.size());
        const int error = errno;
        ::close(fd);
        std::unique_ptr<Module> module;
        if (written)
            module = LoadModule(path, why);
        else
            why =
                std::string("cannot fill the private copy of the library: ") + std::strerror(error);
        ::unlink(path.c_str());
        return module;
    }
    why = "cannot name a private copy of the library";
    return nullptr;
}

}  // namespace

std::unique_ptr<Module> LoadModuleFromMemory(std::span<const std::uint8_t> bytes,
                                             const std::string& name, std::string& why) {
    // Without /proc to name an anonymous file by (a chroot, a container): a copy in the user's
    // private folder, which nobody else can reach, gone again once it is loaded.
    if (::access("/proc/self/fd", X_OK) != 0)
        return LoadFromPrivateCopy(bytes, name, why);
    const int fd = ::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        why = std::string("no anonymous file: ") + std::strerror(errno);
        return nullptr;
    }
    if (!posix::WriteAll(fd, bytes.data(), bytes.size())) {
        why = std::string("cannot fill the anonymous file: ") + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    // From here on nobody, this process included, can change what is loaded.
    ::fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    auto module = LoadModule("/proc/self/fd/" + std::to_string(fd), why);
    ::close(fd);  // the loader keeps its own mapping
    return module;
}

// The approved bytes themselves are what is loaded (from a sealed anonymous file): a file that
// changes after its check changes nothing.
std::unique_ptr<Module> LoadCheckedModule(const std::string& path, const ModuleCheck& accept,
                                          std::string& why) {
    const auto file = ReadFileBytes(path, &why);
    if (!file)
        return nullptr;
    if (!accept(file->Bytes())) {
        why = "the library's file is not the one expected";
        return nullptr;
    }
    return LoadModuleFromMemory(file->Bytes(), path.substr(path.find_last_of('/') + 1), why);
}

}  // namespace korvane::platform
