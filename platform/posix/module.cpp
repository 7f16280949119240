#include "platform/module.h"

#include <dlfcn.h>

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

}  // namespace korvane::platform
