#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "imaging/gfl_ax.h"
#include "platform/module.h"

namespace korvane {

// The imaging library the executable carries, and the checksum the build computed of it.
struct EmbeddedLibrary {
    std::span<const std::uint8_t> bytes;
    std::int32_t checksum = 0;
};

// The library built into this executable.
EmbeddedLibrary EmbeddedComponent();

// The loaded component library and its one object; the object goes before its library.
class GflComponent {
  public:
    GflComponent(std::unique_ptr<platform::Module> module, std::unique_ptr<imaging::IGflAx> object)
        : module_(std::move(module)), object_(std::move(object)) {}
    ~GflComponent() { object_.reset(); }
    imaging::IGflAx& object() { return *object_; }
    // Another object of the same library, for another thread (nullptr when none can be made).
    std::unique_ptr<imaging::IGflAx> NewObject() const {
        const auto factory =
            reinterpret_cast<imaging::GflAxFactory>(module_->Symbol(imaging::kGflAxFactory));
        return std::unique_ptr<imaging::IGflAx>(factory != nullptr ? factory() : nullptr);
    }

  private:
    std::unique_ptr<platform::Module> module_;
    std::unique_ptr<imaging::IGflAx> object_;
};

// The name of the copy in the temporary folder.
inline constexpr const char* kComponentFileName = "KorvaneGraph.dll";

// Puts the library into folder (the per-user private temporary folder) as KorvaneGraph.dll, unless
// a copy with the right checksum and the very same bytes is there already (which is then kept as
// it is), loads it, makes the object and gives it its plugins path. What is loaded is always the
// executable's own bytes, from a sealed anonymous file: nobody who can write in the folder can
// slip another library in, and a folder mounted noexec does not matter. The copy in the folder is
// the record of the deployment; without a usable folder the component still loads. A failure to
// load removes the copy and answers nullptr, with the reason in why.
std::unique_ptr<GflComponent> DeployComponent(const EmbeddedLibrary& library,
                                              const std::optional<std::string>& folder,
                                              std::string* why = nullptr);

}  // namespace korvane
