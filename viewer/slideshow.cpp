/*
 * Runs the slideshow from one timer, each slide being a jump to a random picture. SlideInterval
 * tells whether the show is on but may hold the marker 8 instead of a time, so the real
 * milliseconds are in the timer's interval. A new choice sets both before the timer is armed.
 */
#include "viewer/slideshow.h"

#include <string>

#include "core/random.h"
#include "viewer/navigation.h"
#include "viewer/status_line.h"

namespace korvane {

std::int16_t SlideIntervalOf(std::int16_t choice) {
    switch (choice) {
        case 2:
            return 1000;
        case 3:
            return 3000;
        case 4:
            return 5000;
        case 5:
            return 10000;
        case 6:
            return 20000;
        case Slideshow::kRandomInterval:
            return Slideshow::kRandomInterval;
        default:
            return 0;
    }
}

int Slideshow::RandomInterval() {
    return RandomUpTo(19000) + 1000;
}

void RearmSlideTimer(QTimer& timer, const ViewState& state) {
    if (state.SlideInterval != 0 && timer.interval() > 0) {
        timer.start();
    } else {
        timer.stop();
    }
}

void Slideshow::SetSlideshow(std::int16_t choice) {
    if (choice == state_.LastSlideChoice)
        return;
    state_.LastSlideChoice = choice;
    state_.SlideInterval = SlideIntervalOf(choice);
    // Set before the message is shown, so that a report reading the timer's interval tells the new
    // one.
    timer_.setInterval(state_.SlideInterval == kRandomInterval ? RandomInterval()
                                                               : state_.SlideInterval);
    RearmSlideTimer(timer_, state_);
    window_.ShowMessage(list_.LiveCount() != 0 ? kSlideshowReport : kNoImages, "", "");
    window_.StoreSetting(setting_key::kSlideshow, std::to_string(choice));
}

void Slideshow::Stop() {
    state_.SlideInterval = 0;
    state_.LastSlideChoice = 0;
    timer_.stop();
}

void Slideshow::Tick() {
    if (!window_.IsForeground() || state_.GotoActive)
        return;
    // Stopped while the next picture is found and shown, so a slow load takes nothing from its
    // time on screen.
    timer_.stop();
    if (state_.SlideInterval == kRandomInterval)
        timer_.setInterval(RandomInterval());
    window_.Navigate(kRandom);
    // Looks at the state again instead of just starting: if the slideshow was turned off during
    // Navigate, the timer stays stopped.
    RearmSlideTimer(timer_, state_);
}

}  // namespace korvane
