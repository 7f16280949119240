#include "app/component_deployment.h"

#include <algorithm>

#include "core/checksum.h"
#include "platform/files.h"
#include "platform/filesystem.h"

namespace korvane {

namespace {

// The copy may be used as it is: the checksum the program has always asked for, and, since that
// checksum is easy to forge, the very bytes the executable carries.
bool IsGood(std::span<const std::uint8_t> bytes, const EmbeddedLibrary& library) {
    return FileChecksum(bytes) == library.checksum &&
           std::equal(bytes.begin(), bytes.end(), library.bytes.begin(), library.bytes.end());
}

bool WriteCopy(const std::string& path, const EmbeddedLibrary& library) {
    platform::AtomicFileWriter writer(path);
    writer.Write(library.bytes.data(), library.bytes.size());
    return writer.Commit();
}

// The library from the copy at path, checked as it is loaded: a copy that is missing or not the
// executable's library is written anew first, one that is good is used unchanged. From the
// executable's own bytes when there is no copy or it cannot be used (a folder that refused the
// write, say).
std::unique_ptr<platform::Module> LoadLibraryBytes(const EmbeddedLibrary& library,
                                                   const std::string& path, std::string& why) {
    if (!path.empty()) {
        bool accepted = false;
        const auto good = [&library, &accepted](std::span<const std::uint8_t> bytes) {
            accepted = IsGood(bytes, library);
            return accepted;
        };
        if (auto module = platform::LoadCheckedModule(path, good, why))
            return module;
        if (!accepted && WriteCopy(path, library)) {
            if (auto module = platform::LoadCheckedModule(path, good, why))
                return module;
        }
    }
    return platform::LoadModuleFromMemory(library.bytes, kComponentFileName, why);
}

std::unique_ptr<GflComponent> Load(const EmbeddedLibrary& library, const std::string& path,
                                   std::string& why) {
    auto module = LoadLibraryBytes(library, path, why);
    if (!module)
        return nullptr;
    const auto factory =
        reinterpret_cast<imaging::GflAxFactory>(module->Symbol(imaging::kGflAxFactory));
    if (factory == nullptr) {
        why = "the imaging library has no factory";
        return nullptr;
    }
    std::unique_ptr<imaging::IGflAx> object(factory());
    if (!object) {
        why = "the imaging library made no object";
        return nullptr;
    }
    auto component = std::make_unique<GflComponent>(std::move(module), std::move(object));
    if (!component->object().SetPluginsPathname(std::string(1, '\x01')).ok()) {
        why = "the imaging object refused its plugins path";
        return nullptr;
    }
    return component;
}

}  // namespace

std::unique_ptr<GflComponent> DeployComponent(const EmbeddedLibrary& library,
                                              const std::optional<std::string>& folder,
                                              std::string* why) {
    const bool recorded = folder && platform::PathExists(*folder);
    const std::string path = recorded ? *folder + kComponentFileName : std::string();
    std::string reason;
    std::unique_ptr<GflComponent> component = Load(library, path, reason);
    if (!component) {
        if (recorded)
            platform::RemoveFile(path);
        if (why != nullptr)
            *why = "cannot load the imaging library: " + reason;
    }
    return component;
}

}  // namespace korvane
