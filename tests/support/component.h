#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "imaging/gfl_ax.h"
#include "platform/module.h"

namespace korvane::testing {

// The real imaging module, loaded straight from the build tree (or from path), with one object.
class TestComponent {
  public:
    explicit TestComponent(const char* path = KORVANE_GRAPH_MODULE) {
        std::string why;
        module_ = platform::LoadModule(path, why);
        if (!module_)
            throw std::runtime_error(why);
        const auto factory =
            reinterpret_cast<imaging::GflAxFactory>(module_->Symbol(imaging::kGflAxFactory));
        object_.reset(factory());
    }
    ~TestComponent() { object_.reset(); }
    imaging::IGflAx* operator->() { return object_.get(); }

  private:
    // Declared before object_ so that it is destroyed after it: the object's code lives in this
    // module.
    std::unique_ptr<platform::Module> module_;
    std::unique_ptr<imaging::IGflAx> object_;
};

}  // namespace korvane::testing
