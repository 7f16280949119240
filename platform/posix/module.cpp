#include "platform/module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

std::unique_ptr<Module> LoadModuleFromMemory(std::span<const std::uint8_t> bytes,
                                             const std::string& name, std::string& why) {
    const int fd = ::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        why = std::string("no anonymous file: ") + std::strerror(errno);
        return nullptr;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            why = std::string("cannot fill the anonymous file: ") + std::strerror(errno);
            ::close(fd);
            return nullptr;
        }
        done += static_cast<std::size_t>(n);
    }
    // From here on nobody, this process included, can change what is loaded.
    ::fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    auto module = LoadModule("/proc/self/fd/" + std::to_string(fd), why);
    ::close(fd);  // the loader keeps its own mapping
    return module;
}

}  // namespace korvane::platform
