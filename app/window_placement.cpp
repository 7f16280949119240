#include "app/window_placement.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace korvane {

namespace {

// How long each step of the wait gives the window manager.
constexpr int kWindowManagerPatienceMs = 1000;

// Ends an event loop when the object it watches gets an event of one type.
class EventWatch : public QObject {
  public:
    EventWatch(QEventLoop& loop, QEvent::Type type) : loop_(loop), type_(type) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_)
            loop_.quit();
        return false;
    }

  private:
    QEventLoop& loop_;
    QEvent::Type type_;
};

// Handles events until the object gets an event of the type, for a second at the most.
void WaitForEvent(QObject& watched, QEvent::Type type) {
    QEventLoop waiting;
    EventWatch watch(waiting, type);
    watched.installEventFilter(&watch);
    QTimer::singleShot(kWindowManagerPatienceMs, &waiting, &QEventLoop::quit);
    waiting.exec();
}

}  // namespace

void WaitUntilShown(QWidget& widget, const std::atomic<bool>& ended) {
    QWindow& window = *widget.windowHandle();
    if (!window.isExposed())
        WaitForEvent(window, QEvent::Expose);
    if (ended || !window.isExposed())
        return;
    widget.repaint();
    window.requestUpdate();
    WaitForEvent(window, QEvent::UpdateRequest);  // the compositor showed the frame
    QCoreApplication::processEvents();            // the size that came with it
}

QRect WindowedPlace(QRect area, int titleBar) {
    const QSize windowed(static_cast<int>(area.width() * 0.72),
                         static_cast<int>(area.height() * 0.72) + titleBar);
    return {area.topLeft() + QPoint(area.width() / 2 - windowed.width() / 2,
                                    area.height() / 2 - windowed.height() / 2),
            windowed};
}

}  // namespace korvane
