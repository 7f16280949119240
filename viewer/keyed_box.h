#pragma once

#include <QString>

class QKeyEvent;
class QMessageBox;
class QWidget;

namespace korvane {

// A message box over the viewer (the end of a lap's "Last file reached", the About box). It holds
// the viewer until it is closed, but not through the window system's modality: a compositor may
// leave the keys with the full-screen window under it, and a window blocked by a modal box never
// hears them. So the viewer itself ignores its commands meanwhile, and hands its keys to the box.
class KeyedBox {
  public:
    // Shows the box over parent; returns once it is closed.
    void Show(QWidget* parent, const QString& title, const QString& text);
    bool Showing() const { return box_ != nullptr; }
    // While the box shows, the viewer's keys are the box's (its Enter, Space or Escape, pressed
    // and let go, close it as the box's own do): true when it shows.
    bool TakeKey(const QKeyEvent& event);
    // A click on the viewer finds the box.
    void Activate();

  private:
    QMessageBox* box_ = nullptr;
    int pressed_ = 0;  // the key pressed while the box shows, whose release closes it
};

}  // namespace korvane
