#include "core/picture_list.h"

#include <limits>

#include "core/random.h"

namespace korvane {

namespace {

// The counters follow the flags step by step; a stored count may be anything, so a step never
// overflows: it stops at the type's bottom.
void CountDown(std::int32_t& counter) {
    if (counter > std::numeric_limits<std::int32_t>::min()) {
        --counter;
    }
}

// Room for an eighth more entries than a list holds: pictures that join a list in use (an
// update's thousand) land in room that is there, instead of copying a million entries' storage
// to a larger place on the window's thread. Room never written is never touched: it costs
// address space, not memory.
std::size_t WithHeadroom(std::size_t n) {
    return n + n / 8 + 64;
}

// Moves v to storage of exactly its size plus the headroom, giving back what growth by
// doubling left spare.
template <typename T>
void Refit(std::vector<T>& v) {
    std::vector<T> fitted;
    fitted.reserve(WithHeadroom(v.size()));
    fitted.assign(v.begin(), v.end());
    v.swap(fitted);
}

}  // namespace

std::string_view PictureList::RelativePath(std::int32_t index) const {
    if (!InRange(index)) {
        return {};
    }
    const std::size_t slot = Slot(index);
    const std::uint64_t begin = slot == 0 ? 0 : paths_->ends[slot - 1];
    return {paths_->bytes.data() + begin, static_cast<std::size_t>(paths_->ends[slot] - begin)};
}

PictureList::PathArena& PictureList::OwnPaths() {
    if (paths_.use_count() > 1)
        paths_ = std::make_shared<PathArena>(*paths_);
    return *paths_;
}

PictureList PictureList::Snapshot() const {
    PictureList copy;
    copy.paths_ = paths_;
    copy.shown_ = shown_;
    copy.removed_ = removed_;
    copy.indexStale_ = true;
    copy.unshownCount_ = unshownCount_;
    copy.liveCount_ = liveCount_;
    copy.filesSeen_ = filesSeen_;
    copy.slotCount_ = slotCount_;
    copy.revision_ = revision_;
    copy.lap_ = lap_;
    return copy;
}

void PictureList::Append(std::string_view relativePath, std::uint8_t shown, std::uint8_t removed) {
    relativePath = relativePath.substr(0, relativePath.find('\0'));
    PathArena& paths = OwnPaths();
    paths.bytes.insert(paths.bytes.end(), relativePath.begin(), relativePath.end());
    paths.ends.push_back(paths.bytes.size());
    ++revision_;
    shown_.push_back(shown);
    removed_.push_back(removed);
    // A few entries joining a list in use keep the index; a list being filled (read or walked)
    // builds it once, when it is first asked.
    if (!indexStale_) {
        live_.PushBack(removed == 0);
        eligible_.PushBack(shown == 0 && removed == 0);
    }
    if (EntryCount() > slotCount_) {
        slotCount_ = EntryCount() + kGrowthStep;
    }
}

bool PictureList::RespellPath(std::int32_t index, std::string_view path) {
    if (!InRange(index) || RelativePath(index).size() != path.size())
        return false;
    const std::size_t slot = Slot(index);
    PathArena& paths = OwnPaths();
    const std::uint64_t begin = slot == 0 ? 0 : paths.ends[slot - 1];
    std::copy(path.begin(), path.end(), paths.bytes.begin() + static_cast<std::ptrdiff_t>(begin));
    ++revision_;
    return true;
}

void PictureList::Reserve(std::int32_t entries, std::size_t pathBytes) {
    if (entries < 0) {
        return;
    }
    const auto n = WithHeadroom(static_cast<std::size_t>(entries));
    indexStale_ = true;  // entries come in bulk: the index is built once, afterwards
    PathArena& paths = OwnPaths();
    paths.bytes.reserve(pathBytes);
    paths.ends.reserve(n);
    shown_.reserve(n);
    removed_.reserve(n);
}

void PictureList::TrimStorage() {
    PathArena& paths = OwnPaths();
    Refit(paths.bytes);
    Refit(paths.ends);
    Refit(shown_);
    Refit(removed_);
    slotCount_ = EntryCount() > 0 ? EntryCount() : 1;
}

std::size_t PictureList::MemoryBytes() const {
    return sizeof(*this) + paths_->bytes.size() + paths_->ends.capacity() * sizeof(std::uint64_t) +
           shown_.capacity() + removed_.capacity() + live_.MemoryBytes() + eligible_.MemoryBytes();
}

void PictureList::EnsureIndex() const {
    if (!indexStale_)
        return;
    live_.Build(EntryCount(), [this](std::int32_t i) { return removed_[Slot(i)] == 0; });
    eligible_.Build(EntryCount(), [this](std::int32_t i) { return IsEligibleSlot(Slot(i)); });
    indexStale_ = false;
}

std::int32_t PictureList::FindLiveEntry(std::int32_t start, bool wrap) const {
    const std::int32_t count = EntryCount();
    if (count == 0) {
        return 0;
    }
    // Usually an entry close to start is live: look at a few before asking the index.
    constexpr std::int32_t kProbe = 16;
    const std::int32_t first = start < 1 ? 1 : start;
    const std::int32_t last = first <= count - kProbe ? first + kProbe - 1 : count;
    for (std::int32_t i = first; i <= last; ++i) {
        if (removed_[Slot(i)] == 0) {
            return i;
        }
    }
    EnsureIndex();
    // Live entries before start; the next one, if any, is the nearest at or after start.
    const std::int32_t before = start <= 1 ? 0 : live_.Prefix(start - 1);
    if (before < live_.Total()) {
        return live_.FindKth(before + 1);
    }
    // Nothing live at or after start: wrap to the first live entry, or step back to the nearest
    // one before start. Both lie before start, so the range 1..start of the walk is respected.
    return wrap ? live_.FindKth(1) : live_.FindKth(before);
}

std::int32_t PictureList::NthLiveEntry(std::int32_t n) const {
    EnsureIndex();
    return live_.FindKth(n);
}

std::int32_t PictureList::PickRandomEntry(std::int32_t target) const {
    EnsureIndex();
    const std::int32_t eligible = eligible_.Total();
    if (target >= 1 && target <= eligible) {
        return eligible_.FindKth(target);
    }
    // The target lies outside the eligible entries (the count it came from drifted): draw one.
    if (eligible == 0) {
        return 0;
    }
    return eligible_.FindKth(RandomUpTo(eligible - 1) + 1);
}

std::int32_t PictureList::CountEligible() const {
    EnsureIndex();
    return eligible_.Total();
}

void PictureList::ResetLap() {
    EnsureIndex();
    const std::size_t n = shown_.size();
    for (std::size_t slot = 0; slot < n; ++slot) {
        if (removed_[slot] == 0) {
            shown_[slot] = 0;
        }
    }
    // Every live entry is eligible now, and no removed one is.
    eligible_ = live_;
    unshownCount_ = live_.Total();
    ++revision_;
    ++lap_;
}

void PictureList::CountLive() {
    EnsureIndex();
    liveCount_ = live_.Total();
}

void PictureList::MarkShown(std::int32_t index) {
    if (!InRange(index) || !IsEligibleSlot(Slot(index))) {
        return;
    }
    EnsureIndex();
    shown_[Slot(index)] = 1;
    eligible_.Add(index, -1);
    CountDown(unshownCount_);
    ++revision_;
}

void PictureList::MarkRemoved(std::int32_t index) {
    if (!InRange(index) || removed_[Slot(index)] != 0) {
        return;
    }
    EnsureIndex();
    if (shown_[Slot(index)] == 0) {
        eligible_.Add(index, -1);
    }
    removed_[Slot(index)] = 1;
    live_.Add(index, -1);
    CountDown(liveCount_);
    ++revision_;
}

void PictureList::RestoreMarks(std::int32_t index, std::uint8_t shown, std::uint8_t removed) {
    if (!InRange(index))
        return;
    EnsureIndex();
    const std::size_t slot = Slot(index);
    const bool wasLive = removed_[slot] == 0;
    const bool wasEligible = IsEligibleSlot(slot);
    shown_[slot] = shown;
    removed_[slot] = removed;
    if (const bool live = removed == 0; live != wasLive) {
        live_.Add(index, live ? 1 : -1);
        liveCount_ += live ? 1 : -1;
    }
    if (const bool eligible = IsEligibleSlot(slot); eligible != wasEligible) {
        eligible_.Add(index, eligible ? 1 : -1);
        unshownCount_ += eligible ? 1 : -1;
    }
    ++revision_;
}

std::int32_t PictureList::LiveOrdinal(std::int32_t index) const {
    if (!InRange(index))
        return 0;
    EnsureIndex();
    return live_.Prefix(index);
}

void PictureList::ClearList() {
    // Swapping with empty vectors gives the memory back, unlike clear().
    paths_ = std::make_shared<PathArena>();
    std::vector<std::uint8_t>().swap(shown_);
    std::vector<std::uint8_t>().swap(removed_);
    live_ = Fenwick();
    eligible_ = Fenwick();
    indexStale_ = true;
    unshownCount_ = 0;
    liveCount_ = 0;
    filesSeen_ = 0;
    slotCount_ = 1;
    ++revision_;
}

void PictureList::ReplaceWith(PictureList&& other) {
    const std::uint64_t revision = revision_ + other.revision_ + 1;
    const std::uint64_t lap = lap_ + other.lap_ + 1;
    *this = std::move(other);
    revision_ = revision;
    lap_ = lap;
    other.ClearList();
}

}  // namespace korvane
