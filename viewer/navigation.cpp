#include "viewer/navigation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>

#include "core/path_helpers.h"
#include "core/random.h"
#include "platform/files.h"
#include "viewer/rendering.h"
#include "viewer/status_line.h"

namespace korvane {

std::int32_t Navigation::RandomTarget() const {
    const PictureList& list = session_.List;
    const auto draw = [&list] {
        return list.PickRandomEntry(RandomUpTo(list.UnshownCount() - 1) + 1);
    };
    std::int32_t target = draw();
    if (list.LiveCount() != list.UnshownCount() || list.LiveCount() == 1)
        return target;
    // A fresh lap never starts with the picture on screen (the one that ended the last lap). The
    // redraw stops when no other entry is eligible, which a drifted count can bring about.
    const bool current_eligible =
        list.IsLive(state_.CurrentIndex) && list.Shown(state_.CurrentIndex) == 0;
    if (!current_eligible)
        return target;
    const std::int32_t eligible_others = list.CountEligible() - 1;
    while (target == state_.CurrentIndex && eligible_others > 0)
        target = draw();
    return target;
}

std::int32_t Navigation::FreshLapTarget() const {
    // After the lap's reset every live entry is eligible: the k-th eligible is the k-th live one,
    // and the fresh-lap rule keeps the picture on screen out as RandomTarget does.
    const PictureList& list = session_.List;
    const auto draw = [&list] { return list.NthLiveEntry(RandomUpTo(list.LiveCount() - 1) + 1); };
    std::int32_t target = draw();
    while (target == state_.CurrentIndex && list.IsLive(state_.CurrentIndex))
        target = draw();
    return target;
}

std::int32_t Navigation::Target(std::uint8_t mode) const {
    const PictureList& list = session_.List;
    const std::int32_t current = state_.CurrentIndex;
    switch (mode) {
        case kRandom:
            return RandomTarget();
        case kRight: {
            const std::int32_t start = current + 1 > list.EntryCount() ? 1 : current + 1;
            return list.FindLiveEntry(start, true);
        }
        case kLeft: {
            std::int32_t n = current > 1 ? list.LiveOrdinal(current - 1) : 0;
            if (n == 0)
                n = list.LiveCount();
            return list.NthLiveEntry(n);
        }
        case kReload:
            return current;
        case kGoto:
            return list.NthLiveEntry(std::clamp(current, 1, std::max(1, list.LiveCount())));
        case kStayOrNearest:
            return list.FindLiveEntry(std::clamp(current, 1, std::max(1, list.EntryCount())),
                                      false);
        default:
            return current;
    }
}

bool CanGoBack(const ViewState& state, const PictureList& list) {
    return std::any_of(state.ShownBefore.begin(), state.ShownBefore.end(),
                       [&](std::int32_t i) { return i != state.CurrentIndex && list.IsLive(i); });
}

std::int32_t Navigation::BackTarget() {
    std::vector<std::int32_t>& before = state_.ShownBefore;
    while (!before.empty()) {
        const std::int32_t entry = before.back();
        before.pop_back();
        if (entry != shownLast_ && session_.List.IsLive(entry))
            return entry;
    }
    return state_.CurrentIndex;
}

void Navigation::Remember(std::int32_t target) {
    if (shownLast_ != 0 && shownLast_ != target) {
        std::vector<std::int32_t>& before = state_.ShownBefore;
        if (before.size() >= kShownBeforeLimit) {
            const auto over = static_cast<std::ptrdiff_t>(before.size() - kShownBeforeLimit + 1);
            before.erase(before.begin(), before.begin() + over);
        }
        before.push_back(shownLast_);
    }
    shownLast_ = target;
}

void Navigation::Report(const std::string& text1, const std::string& text2) {
    if (state_.SlideInterval != 0) {
        window_.ShowMessage(kSlideshowReport, text1, text2);
    } else {
        window_.ShowMessage(kReport, text1, text2);
    }
}

void Navigation::ShowPicture(std::uint8_t mode) {
    PictureList& list = session_.List;
    imaging::Result failure;  // the most recent failing step
    const auto record = [&failure](const imaging::Result& r) {
        if (!r.ok())
            failure = r;
        return r.ok();
    };

    if (list.LiveCount() == 0) {
        state_.CurrentIndex = 0;
        window_.ShowMessage(kNoImages, "", "");
        if (window_.HasPicture())
            window_.ClearPicture();
        return;
    }
    const std::uint64_t revisionBefore = list.Revision();
    // Back changes nothing of the lap: it neither begins a new one nor marks what it shows.
    const bool back = mode == kBack;
    const bool newLap = list.UnshownCount() == 0 && !back;
    if (newLap)
        list.ResetLap();

    // A random target drawn ahead stands while nothing changed since: it is the draw this command
    // would have made, made earlier.
    const bool drawnAhead = mode == kRandom && drawn_.target != 0 && drawn_.forNewLap == newLap &&
                            drawn_.revision == (newLap ? revisionBefore : list.Revision()) &&
                            drawn_.from == state_.CurrentIndex && list.IsLive(drawn_.target);
    const std::int32_t target = drawnAhead ? drawn_.target : back ? BackTarget() : Target(mode);
    drawn_.target = 0;
    if (target == state_.CurrentIndex && (mode <= kLeft || back || target == 0)) {
        Report(state_.SlideInterval != 0 ? "Already loaded, " : "Already loaded", "");
        return;
    }
    state_.CurrentIndex = target;
    if (!back)
        Remember(target);
    else
        shownLast_ = target;  // going on from here remembers it; the way back is not walked again
    if (list.LiveCount() > 1 && !back)
        list.MarkShown(target);
    window_.ShowMessage(kLoading, "", "");

    const auto start = std::chrono::steady_clock::now();
    if (state_.ViewMode > 4)
        state_.ViewMode = 0;
    // A picture made on the other core from this very file for this view mode and client area is
    // placed as it is; otherwise it is loaded here.
    std::optional<PreparedPicture> prepared;
    if (readAhead_ != nullptr) {
        const PictureKey key = KeyFor(target);
        prepared = awaitFirst_ ? readAhead_->TakeWhenMade(key) : readAhead_->Take(key);
    }
    awaitFirst_ = false;
    if (!prepared) {
        record(LoadForView(gfl_, FullPath(session_.RootFolder, list.RelativePath(target)),
                           state_.ViewMode, window_.ClientSize()));
    }
    bool lastOfLap = false;
    // Prepared or made here, the picture takes one way onto the screen.
    std::optional<PlacedPicture> placed;
    if (failure.ok()) {
        lastOfLap = list.UnshownCount() == 0 && !back;
        if (prepared) {
            placed = std::move(prepared->placed);
        } else {
            Rendered rendered = RenderPicture(gfl_, state_.ViewMode, window_.ClientSize());
            record(rendered.result);
            if (rendered.ok())
                placed = std::move(rendered.placed);
        }
    }
    // The window shows the current entry or nothing: whichever step failed (the file, or its
    // decoding once it had opened), the picture before never stays for the commands to act on.
    if (placed)
        window_.PlacePicture(placed->picture, placed->topLeft);
    else if (window_.HasPicture())
        window_.ClearPicture();
    state_.PictureFailure = failure.description;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto ms = static_cast<long long>(seconds * 1000) + 1;

    if (state_.SlideInterval != 0) {
        Report("IMG: " + std::to_string(ms) + "ms, " + (lastOfLap ? "Last file, " : ""),
               failure.description);
    } else {
        Report("IMG: " + std::to_string(ms) + "ms" + (lastOfLap ? ", Last file" : ""),
               failure.description);
    }
    record(gfl_.FreeBitmap());

    if (!failure.ok()) {
        if (state_.RemovePathOnError && failure.code == imaging::E_FAIL)
            list.MarkRemoved(target);
    } else if (lastOfLap && state_.AlertLastFile && list.LiveCount() > 10) {
        window_.AnnounceLastFile();
    }
    PrepareNext();
}

PictureKey Navigation::KeyFor(std::int32_t entry) const {
    std::string path = FullPath(session_.RootFolder, session_.List.RelativePath(entry));
    platform::FileStamp stamp = platform::StampOf(path);
    return {entry, std::move(path), state_.ViewMode, window_.ClientSize(), stamp};
}

void Navigation::DrawAhead() {
    // A lap that has ended starts anew at the next random command; its draw is made now as it
    // will be then, over every live entry.
    const PictureList& list = session_.List;
    drawn_.forNewLap = list.UnshownCount() == 0;
    drawn_.target = drawn_.forNewLap ? FreshLapTarget() : RandomTarget();
    drawn_.revision = list.Revision();
    drawn_.from = state_.CurrentIndex;
}

void Navigation::PrepareFirst() {
    const PictureList& list = session_.List;
    if (readAhead_ == nullptr || list.LiveCount() == 0 || list.UnshownCount() <= 0)
        return;
    DrawAhead();
    if (drawn_.target == 0)
        return;
    readAhead_->Prepare({KeyFor(drawn_.target)});
    awaitFirst_ = true;
}

void Navigation::PrepareNext() {
    if (readAhead_ == nullptr)
        return;
    const PictureList& list = session_.List;
    std::vector<PictureKey> wanted;
    drawn_.target = 0;
    if (list.LiveCount() > 1) {
        DrawAhead();
        if (drawn_.target != 0 && drawn_.target != state_.CurrentIndex)
            wanted.push_back(KeyFor(drawn_.target));
    }
    const std::int32_t right = list.LiveCount() > 1 ? Target(kRight) : 0;
    if (right != 0 && right != drawn_.target && right != state_.CurrentIndex)
        wanted.push_back(KeyFor(right));
    readAhead_->Prepare(std::move(wanted));
}

}  // namespace korvane
