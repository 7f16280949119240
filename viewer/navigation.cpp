#include "viewer/navigation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "core/path_helpers.h"
#include "core/random.h"
#include "platform/files.h"
#include "viewer/rendering.h"
#include "viewer/status_line.h"

namespace korvane {

namespace {

// With KORVANE_SHOWN_LOG naming a file, each picture marked shown is told there, one relative path
// a line: what a test driving several viewers on one root needs to know the marks each made.
void TellShown(std::string_view path) {
    static const char* const logPath = std::getenv("KORVANE_SHOWN_LOG");
    if (logPath == nullptr)
        return;
    if (std::FILE* log = std::fopen(logPath, "a")) {
        std::fprintf(log, "%.*s\n", static_cast<int>(path.size()), path.data());
        std::fclose(log);
    }
}

}  // namespace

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
    while (target == state_.CurrentIndex && list.IsLive(state_.CurrentIndex) &&
           list.LiveCount() > 1)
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
    window_.ShowMessage(ReportCode(state_), ReportText(state_, text1), text2);
}

bool Navigation::WhileLoading(std::uint8_t mode) {
    if (!pending_)
        return false;
    if (mode == kReload && state_.CurrentIndex == shownLast_) {
        // A new size or view mode: the picture under way is made for the screen it goes to.
        if (state_.ViewMode > 4)
            state_.ViewMode = 0;
        if (PictureKey key = KeyFor(pending_->choice.target); key != pending_->key) {
            pending_->key = std::move(key);
            readAhead_->Prepare({pending_->key});
        }
        return true;
    }
    if (mode == kRandom || mode == kRight || mode == kLeft || mode == kBack)
        return true;   // dropped: the busy viewer's steps never pile up
    pending_.reset();  // a file id, an undo, a removal: the newest command wins
    return false;
}

void Navigation::ShowPicture(std::uint8_t mode) {
    PictureList& list = session_.List;
    if (WhileLoading(mode))
        return;
    if (list.LiveCount() == 0) {
        state_.CurrentIndex = 0;
        window_.ShowMessage(kNoImages, "", "");
        if (window_.HasPicture())
            window_.ClearPicture();
        return;
    }
    Choice choice;
    choice.mode = mode;
    choice.start = std::chrono::steady_clock::now();
    // Back changes nothing of the lap: it neither begins a new one nor marks what it shows.
    choice.back = mode == kBack;
    choice.newLap = list.UnshownCount() == 0 && !choice.back;

    // A random target drawn ahead stands while nothing changed since: it is the draw this command
    // would have made, made earlier. A lap that has ended is drawn from as the reset will leave it.
    const bool drawnAhead = mode == kRandom && drawn_.target != 0 &&
                            drawn_.forNewLap == choice.newLap &&
                            drawn_.revision == list.Revision() &&
                            drawn_.from == state_.CurrentIndex && list.IsLive(drawn_.target);
    choice.target = drawnAhead                         ? drawn_.target
                    : choice.back                      ? BackTarget()
                    : choice.newLap && mode == kRandom ? FreshLapTarget()
                                                       : Target(mode);
    drawn_.target = 0;
    if (choice.target == state_.CurrentIndex &&
        (mode <= kLeft || choice.back || choice.target == 0)) {
        Report("Already loaded", "");
        return;
    }
    if (state_.ViewMode > 4)
        state_.ViewMode = 0;
    if (readAhead_ == nullptr) {
        // Made here, on the window's thread.
        Arrive(choice,
               MakePicture(gfl_, EntryFile(session_.RootFolder, list.RelativePath(choice.target)),
                           state_.ViewMode, window_.ClientSize()));
        return;
    }
    PictureKey key = KeyFor(choice.target);
    if (std::optional<PreparedPicture> prepared = readAhead_->TakeIfMade(key)) {
        Arrive(choice, prepared->made);
        return;
    }
    // Until it arrives the picture on screen stays the current one (a file id typed set another).
    state_.CurrentIndex = choice.target;
    window_.ShowMessage(kLoading, "", "");
    state_.CurrentIndex = shownLast_;
    pending_ = Pending{choice, std::move(key)};
    readAhead_->Prepare({pending_->key});
}

void Navigation::PictureMade() {
    if (!pending_)
        return;
    std::optional<PreparedPicture> prepared = readAhead_->TakeIfMade(pending_->key);
    if (!prepared) {
        if (readAhead_->Idle())  // made and dropped meanwhile: asked for again
            readAhead_->Prepare({pending_->key});
        return;
    }
    const Choice choice = pending_->choice;
    pending_.reset();
    if (!session_.List.IsLive(choice.target)) {
        // The entry left the list while its picture was made: its nearest takes its place.
        state_.CurrentIndex = choice.target;
        ShowPicture(kStayOrNearest);
        return;
    }
    Arrive(choice, prepared->made);
}

void Navigation::Arrive(const Choice& choice, const MadePicture& made) {
    PictureList& list = session_.List;
    const std::int32_t target = choice.target;
    if (choice.newLap && list.UnshownCount() == 0)
        list.ResetLap();
    state_.CurrentIndex = target;
    if (!choice.back)
        Remember(target);
    else
        shownLast_ = target;  // going on from here remembers it; the way back is not walked again
    if (list.LiveCount() > 1 && !choice.back) {
        list.MarkShown(target);
        TellShown(list.RelativePath(target));
    }

    const imaging::Result& failure = made.result;
    const bool lastOfLap = made.loaded && list.UnshownCount() == 0 && !choice.back;
    // The window shows the current entry or nothing: whichever step failed (the file, or its
    // decoding once it had opened), the picture before never stays for the commands to act on.
    if (!made.placed.picture.isNull())
        window_.PlacePicture(made.placed.picture, made.placed.topLeft);
    else if (window_.HasPicture())
        window_.ClearPicture();
    state_.PictureFailure = failure.description;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - choice.start).count();
    const auto ms = static_cast<long long>(seconds * 1000) + 1;

    Report("IMG: " + std::to_string(ms) + "ms" + (lastOfLap ? ", Last file" : ""),
           failure.description);

    if (!failure.ok()) {
        if (state_.RemovePathOnError && failure.code == imaging::E_FAIL)
            list.MarkRemoved(target);
    } else if (lastOfLap && state_.AlertLastFile && list.LiveCount() > 10) {
        window_.AnnounceLastFile();
    }
    PrepareNext();
}

PictureKey Navigation::KeyFor(std::int32_t entry) const {
    std::string path = EntryFile(session_.RootFolder, session_.List.RelativePath(entry));
    platform::FileStamp stamp = platform::StampOf(path);
    return {entry, std::move(path),     state_.ViewMode, window_.ClientSize(),
            stamp, state_.ScreenColours};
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
