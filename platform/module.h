#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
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

// Loads a library from bytes in memory, exactly those bytes: they are put in an anonymous,
// sealed file that nobody else can reach or change, whatever the file system's folders allow.
// nullptr (with the reason in why) when the platform cannot.
std::unique_ptr<Module> LoadModuleFromMemory(std::span<const std::uint8_t> bytes,
                                             const std::string& name, std::string& why);

// Loads the library in the file at path, provided accept approves the bytes the file holds, and
// such that what the loader maps are exactly the bytes approved: nobody can change the file from
// its check to its loading. nullptr (with the reason in why) when the file cannot be read, is
// refused or cannot be loaded.
using ModuleCheck = std::function<bool(std::span<const std::uint8_t> bytes)>;
std::unique_ptr<Module> LoadCheckedModule(const std::string& path, const ModuleCheck& accept,
                                          std::string& why);

}  // namespace korvane::platform
