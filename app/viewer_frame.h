#pragma once

#include <optional>
#include <string>

#include "viewer/viewer_window.h"

namespace korvane {

// What the commands and the list's news need of the viewer's window itself: its status line, its
// modes and its end. The window implements it; nothing below it knows the window.
class ViewerFrame : public MessageLine {
  public:
    // A text of its own on the status line (a refusal of the desktop, say); nothing for none.
    virtual void TellOnStatusLine(const std::optional<std::string>& text) = 0;
    virtual void SetStatusVisible(bool visible) = 0;
    // The state's full-screen switch was flipped: the window follows it.
    virtual void ApplyFullScreen() = 0;
    virtual void Minimise() = 0;
    // The keypad's plus: the middle of the picture on screen fills the window.
    virtual void Zoom() = 0;
    // Ends the viewer: the list is saved (or, with erase, its file deleted) and the program ends.
    virtual void CloseViewer(bool erase) = 0;
    virtual bool Closed() const = 0;
    // While the end-of-lap box shows (nothing else may take the screen meanwhile).
    virtual bool Announcing() const = 0;
    // The About box over the window, holding it until closed, taking its keys as the end of a
    // lap's box does.
    virtual void ShowAbout() = 0;
};

}  // namespace korvane
