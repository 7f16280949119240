#pragma once

#include <cstdint>
#include <string>

#include "viewer/viewer_window.h"

namespace korvane {

// What the keys, the slideshow and the file actions need of the window beside the commands of the
// table: whether it is in front, a picture shown, the status line, the settings store.
class WindowCommands : public MessageLine {
  public:
    virtual bool IsForeground() const = 0;
    // Shows a picture by a navigation mode.
    virtual void Navigate(std::uint8_t mode) = 0;
    virtual void SetStatusVisible(bool visible) = 0;
    // Stores one setting of the viewer's (a text value under its key).
    virtual void StoreSetting(const std::string& key, const std::string& value) = 0;
};

}  // namespace korvane
