#pragma once

#include <memory>

namespace korvane::imaging {

// An object of a C library, released by that library's own function when the handle goes.
template <auto Release>
struct ReleasedBy {
    template <typename T>
    void operator()(T* object) const {
        Release(object);
    }
};
template <typename T, auto Release>
using CHandle = std::unique_ptr<T, ReleasedBy<Release>>;

}  // namespace korvane::imaging
