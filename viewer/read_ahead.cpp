#include "viewer/read_ahead.h"

#include <algorithm>

namespace korvane {

ReadAhead::ReadAhead(imaging::IGflAx& gfl, MoreObjects more) : more_(std::move(more)) {
    const std::lock_guard lock(mutex_);
    StartMaker(&gfl, nullptr);
    if (more_)
        watcher_ = std::thread([this] { Watch(); });
}

ReadAhead::~ReadAhead() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
        queue_.clear();
        for (Maker* maker : {maker_.get(), left_.get()}) {
            if (maker != nullptr)
                maker->cancel = true;
        }
    }
    wake_.notify_all();
    watch_.notify_all();
    if (watcher_.joinable())
        watcher_.join();
    for (Maker* maker : {maker_.get(), left_.get()}) {
        if (maker != nullptr) {
            maker->thread.join();
            maker->gfl->SetCancel(nullptr);
        }
    }
}

void ReadAhead::StartMaker(imaging::IGflAx* gfl, std::unique_ptr<imaging::IGflAx> owned) {
    maker_ = std::make_unique<Maker>();
    Maker& maker = *maker_;
    maker.gfl = gfl;
    maker.owned = std::move(owned);
    maker.gfl->SetCancel(&maker.cancel);
    maker.thread = std::thread([this, &maker] { Work(maker); });
}

void ReadAhead::CancelUnwantedLocked() {
    Maker& maker = *maker_;
    if (maker.making && !maker.cancel &&
        std::find(wanted_.begin(), wanted_.end(), *maker.making) == wanted_.end()) {
        maker.cancel = true;
        maker.cancelledAt = std::chrono::steady_clock::now();
        watch_.notify_all();
    }
}

void ReadAhead::Watch() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // A maker on a cancelled picture while others wait, and none left already.
        const auto stuck = [this] {
            return maker_->making && maker_->cancel && !queue_.empty() && left_ == nullptr;
        };
        watch_.wait(lock, [&] { return stop_ || stuck(); });
        if (stop_)
            return;
        const auto due = maker_->cancelledAt + kCancelPatience;
        if (watch_.wait_until(lock, due, [&] { return stop_ || !stuck(); }))
            continue;
        std::unique_ptr<imaging::IGflAx> fresh = more_();
        if (!fresh)
            continue;  // the next waits for the stuck one instead
        maker_->left = true;
        left_ = std::move(maker_);
        imaging::IGflAx* object = fresh.get();
        StartMaker(object, std::move(fresh));
        wake_.notify_all();
    }
}

void ReadAhead::Prepare(std::vector<PictureKey> wanted) {
    if (wanted.size() > kKept)
        wanted.resize(kKept);
    {
        const std::lock_guard lock(mutex_);
        wanted_ = wanted;
        preparedAt_ = std::chrono::steady_clock::now();
        std::erase_if(done_, [&](const PreparedPicture& p) {
            return std::find(wanted_.begin(), wanted_.end(), p.key) == wanted_.end();
        });
        queue_.clear();
        CancelUnwantedLocked();
        for (const PictureKey& key : wanted_) {
            const bool made = std::any_of(done_.begin(), done_.end(),
                                          [&](const PreparedPicture& p) { return p.key == key; });
            // (One being made goes on, unless it was cancelled before it was wanted again.)
            if (!made && (maker_->making != key || maker_->cancel))
                queue_.push_back(key);
        }
    }
    wake_.notify_all();
}

void ReadAhead::OnMade(std::function<void()> made) {
    const std::lock_guard lock(mutex_);
    onMade_ = std::move(made);
}

std::optional<PreparedPicture> ReadAhead::TakeIfMade(const PictureKey& key) {
    const std::lock_guard lock(mutex_);
    const auto found = std::find_if(done_.begin(), done_.end(),
                                    [&](const PreparedPicture& p) { return p.key == key; });
    if (found == done_.end())
        return std::nullopt;
    PreparedPicture picture = std::move(*found);
    done_.erase(found);
    return picture;
}

bool ReadAhead::Idle() {
    const std::lock_guard lock(mutex_);
    return !maker_->making && queue_.empty();
}

void ReadAhead::Work(Maker& maker) {
    for (;;) {
        PictureKey key;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || maker.left || !queue_.empty(); });
            if (stop_ || maker.left)
                break;
            // Anything beyond the most wanted picture waits until the commands pause: a key held
            // down never shares the processor with a picture it will not show.
            const auto start = preparedAt_ + kPauseBeforeOthers;
            if (queue_.front() != wanted_.front() && std::chrono::steady_clock::now() < start) {
                wake_.wait_until(lock, start);
                continue;
            }
            key = queue_.front();
            queue_.pop_front();
            maker.making = key;
            maker.cancel = false;
        }
        MadePicture made = MakePicture(*maker.gfl, key.path, key.viewMode, key.client);
        std::function<void()> told;
        {
            const std::lock_guard lock(mutex_);
            maker.making.reset();
            // Kept only while still wanted, at most two beside the one on screen; a cancelled
            // picture is not a failure of its file.
            if (!maker.cancel && !maker.left &&
                std::find(wanted_.begin(), wanted_.end(), key) != wanted_.end() &&
                done_.size() < kKept) {
                done_.push_back(PreparedPicture{std::move(key), std::move(made)});
                told = onMade_;
            }
        }
        if (told)
            told();
    }
    // A maker left behind ends here, once its picture is done: its place is free for the next.
    const std::lock_guard lock(mutex_);
    if (maker.left && !stop_ && left_.get() == &maker) {
        maker.thread.detach();
        maker.gfl->SetCancel(nullptr);
        // (The object and this record go with the maker; nothing else refers to them.)
        delete left_.release();
        watch_.notify_all();
    }
}

}  // namespace korvane
