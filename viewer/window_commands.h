#pragma once

#include <cstdint>
#include <string>

namespace korvane {

// The window's commands, as the keys and the slideshow reach them.
class WindowCommands {
  public:
    virtual ~WindowCommands() = default;
    virtual bool IsForeground() const = 0;
    virtual void CloseViewer(bool erase) = 0;
    virtual void ZoomStep() = 0;
    virtual void HideWindow() = 0;
    virtual void ToggleFullScreen() = 0;
    virtual void RecycleCurrent() = 0;
    virtual void StashCurrent() = 0;
    virtual void Navigate(std::uint8_t mode) = 0;
    virtual void ShowMessage(std::uint8_t code, const std::string& text1,
                             const std::string& text2) = 0;
    virtual void SetStatusVisible(bool visible) = 0;
    // Stores one setting of the viewer's (a text value under its key).
    virtual void StoreSetting(const std::string& key, const std::string& value) = 0;
};

}  // namespace korvane
