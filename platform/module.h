#pragma once

#include <cstdint>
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

}  // namespace korvane::platform
