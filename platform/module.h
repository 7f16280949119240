#pragma once

#include <memory>
#include <string>

namespace korvane::platform {

// A loaded shared library; unloaded when released.
class Module {
  public:
    virtual ~Module() = default;
    // The address of an exported symbol, or nullptr.
    virtual void* Symbol(const char* name) const = 0;
};

// Loads the library at path; nullptr (with the reason in why) when it cannot.
std::unique_ptr<Module> LoadModule(const std::string& path, std::string& why);

}  // namespace korvane::platform
