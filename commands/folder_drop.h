#pragma once

#include <optional>
#include <string>

class QMimeData;

namespace korvane {

// What a drag over the window carries: exactly one local item (the drop is possible), or the
// reason to refuse it, which goes onto the status label as it is.
struct DragCheck {
    std::optional<std::string> item;  // the dropped path (the system's bytes) when acceptable
    std::string refusal;              // empty when acceptable
};

DragCheck CheckDrag(const QMimeData* data);

}  // namespace korvane
