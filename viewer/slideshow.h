#pragma once

#include <QTimer>
#include <cstdint>

#include "core/picture_list.h"
#include "viewer/view_state.h"
#include "viewer/window_commands.h"

namespace korvane {

// The interval of a slideshow choice (a menu index): 1000, 3000, 5000, 10000 and 20000 ms for 2
// to 6, Slideshow::kRandomInterval for itself; 0 (off) for any other.
std::int16_t SlideIntervalOf(std::int16_t choice);

// Sets the slideshow timer going exactly when the slideshow is on, which restarts its countdown;
// stops it otherwise. A zero interval never runs it (Qt's timer would fire at once).
void RearmSlideTimer(QTimer& timer, const ViewState& state);

// The slideshow: a random picture every 1, 3, 5, 10 or 20 seconds, or after a random 1 to 20
// seconds drawn anew for each picture. Choices are the menu indexes 0 (off), 2 to 6 and 8 (random);
// any other index is off. It pauses while the window is not in front or a file id is being typed.
class Slideshow {
  public:
    static constexpr std::int16_t kRandomInterval = 8;

    Slideshow(ViewState& state, const PictureList& list, QTimer& timer, WindowCommands& window)
        : state_(state), list_(list), timer_(timer), window_(window) {}

    // Applies a choice unless it is the one applied last; stores it.
    void SetSlideshow(std::int16_t choice);
    // The timer's tick: the next random picture, the countdown starting after it is shown.
    void Tick();
    // Off, and forgotten: the next choice applies whatever it is (a new root, the end).
    void Stop();
    // The timer held while something else takes the screen (Rearm lets it go on).
    void Pause() { timer_.stop(); }
    // The timer going again exactly when the slideshow is on (after a pause of its own).
    void Rearm() { RearmSlideTimer(timer_, state_); }

  private:
    static int RandomInterval();

    ViewState& state_;
    const PictureList& list_;
    QTimer& timer_;
    WindowCommands& window_;
};

}  // namespace korvane
