#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/session.h"
#include "imaging/gfl_ax.h"
#include "viewer/read_ahead.h"
#include "viewer/view_state.h"
#include "viewer/viewer_window.h"

namespace korvane {

// Navigation modes of ShowPicture.
enum NavigationMode : std::uint8_t {
    kRandom = 0,
    kRight = 1,
    kLeft = 2,
    kReload = 3,
    kGoto = 4,  // the file id to go to is in CurrentIndex
    kStayOrNearest = 5,
    kBack = 6,  // the picture shown before the current one in this run
};

// How many of the pictures shown before are kept for Back.
inline constexpr std::size_t kShownBeforeLimit = 1000;

// Whether Back has a picture to go to: a live entry shown before, other than the current one.
bool CanGoBack(const ViewState& state, const PictureList& list);

// The one way the picture on screen changes: picks the target entry by the mode, loads and renders
// the picture, keeps the lap and reports on the status line.
//
// With a read-ahead, no picture is made on the window's thread: a command asks for its picture and
// the entry becomes the current one, marked shown, only when the picture reaches the screen
// (PictureMade). While a picture loads, the steps (random, right, left, back) that come are
// dropped, as a viewer that is busy drops them: they never pile up behind it, and the pictures they
// would have passed stay unshown. A file id, an undo or a removal takes the place of the picture
// under way; a new size or view mode has it made again for the screen it will go to.
class Navigation {
  public:
    Navigation(Session& session, ViewState& state, imaging::IGflAx& gfl, ViewerWindow& window)
        : session_(session), state_(state), gfl_(gfl), window_(window) {}

    void ShowPicture(std::uint8_t mode);

    // Pictures are made on the read-ahead's thread from now on (on the window's when null).
    void SetReadAhead(ReadAhead* readAhead) { readAhead_ = readAhead; }

    // The read-ahead made a picture: the one under way goes on screen if it was that.
    void PictureMade();
    // A picture is under way to the screen.
    bool Loading() const { return pending_.has_value(); }

    // Another list took the place of the one navigated (a rebuild, another root): what was shown
    // before is no longer there to go back to, and the picture on screen is no entry of it (an
    // entry of the new list with the old one's number is another picture, never "Already
    // loaded").
    void ForgetList() {
        shownLast_ = 0;
        state_.ShownBefore.clear();
        state_.CurrentIndex = 0;
        state_.PictureFailure.clear();
        drawn_.target = 0;
        pending_.reset();
    }

    // Draws the first random picture now and has it prepared while the window is made; the first
    // ShowPicture takes it up rather than decode the same picture again beside it.
    void PrepareFirst();

  private:
    // What a command chose to show.
    struct Choice {
        std::int32_t target = 0;
        std::uint8_t mode = kRandom;
        bool back = false;
        bool newLap = false;  // the lap had ended: it starts anew as the picture is shown
        std::chrono::steady_clock::time_point start;
    };
    // The picture under way to the screen, made from key.
    struct Pending {
        Choice choice;
        PictureKey key;
    };
    // The picture chosen reaches the screen (or its failure the status line): the entry becomes
    // the current one, the lap moves on, and the next pictures are prepared.
    void Arrive(const Choice& choice, const MadePicture& made);
    // While a picture is under way: whether the command is done with (dropped, or the picture
    // under way made again), or goes on in its place.
    bool WhileLoading(std::uint8_t mode);
    // Draws the next random command's target now, and remembers what it was drawn from.
    void DrawAhead();
    // Draws the next random target now and has it and the right neighbour prepared.
    void PrepareNext();
    PictureKey KeyFor(std::int32_t entry) const;
    std::int32_t Target(std::uint8_t mode) const;
    std::int32_t RandomTarget() const;
    // The random target of the lap that starts when this one has ended (drawn before its reset).
    std::int32_t FreshLapTarget() const;
    void Report(const std::string& text1, const std::string& text2);
    // Back's target: the latest live entry shown before, other than the current one; the entries
    // passed over leave the history. CurrentIndex when there is none.
    std::int32_t BackTarget();
    // The picture on screen changes from the one shown last to target: the one shown last joins the
    // pictures shown before.
    void Remember(std::int32_t target);

    Session& session_;
    ViewState& state_;
    imaging::IGflAx& gfl_;
    ViewerWindow& window_;
    ReadAhead* readAhead_ = nullptr;
    // The next random command's target, drawn ahead: it stands while the list and the entry on
    // screen are as they were when it was drawn.
    struct DrawnAhead {
        std::int32_t target = 0;     // 0 for none
        std::uint64_t revision = 0;  // the list's revision when it was drawn
        std::int32_t from = 0;       // the entry on screen then
        bool forNewLap = false;      // drawn for the lap that starts when this one has ended
    };
    DrawnAhead drawn_;
    std::optional<Pending> pending_;
    // The entry ShowPicture showed last (CurrentIndex may have been set to a file id since).
    std::int32_t shownLast_ = 0;
};

}  // namespace korvane
