#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "imaging/gfl_ax.h"
#include "platform/files.h"
#include "viewer/rendering.h"

namespace korvane {

// What a prepared picture was made from: the same entry, file (as it was on disk), view mode and
// client area (device pixels) give the same picture on screen.
struct PictureKey {
    std::int32_t entry = 0;
    std::string path;
    std::uint8_t viewMode = 0;
    QSize client;
    platform::FileStamp stamp;
    bool operator==(const PictureKey&) const = default;
};

// A picture made ready to place: loaded, fitted, made true colour and sharpened as the view mode
// says, exactly as a load on the window's thread would have made it.
struct PreparedPicture {
    PictureKey key;
    PlacedPicture placed;
};

// Prepares the pictures the next commands will most likely show, on a thread of its own with an
// imaging object of its own, while the current one is on screen. A command takes a prepared
// picture only when it is made from exactly what the command would load now; it never waits for
// the making of another picture.
class ReadAhead {
  public:
    explicit ReadAhead(imaging::IGflAx& gfl);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The pictures wanted next, most wanted first (at most two are kept). Work for anything else
    // is dropped; a picture being made when it is no longer wanted is cancelled where its decoder
    // allows (a JPEG), else finished and dropped. The first is started at once, the others once
    // no new call came for a moment.
    void Prepare(std::vector<PictureKey> wanted);

    // Takes the picture made from key. One being made right now is waited for: it is further on
    // than a load started now would be (keys pressed faster than pictures are made). Nothing when
    // it is not made yet; it is then no longer made here, the command loads it itself.
    std::optional<PreparedPicture> Take(const PictureKey& key);

    // As Take, but also waits for that picture when it has not been started yet: for the first
    // picture, which nothing was shown before and which would otherwise be made twice.
    std::optional<PreparedPicture> TakeWhenMade(const PictureKey& key);

    // True when nothing is being made or waits to be.
    bool Idle();

    // Drops everything prepared and wanted (a new root, say).
    void Clear();

  private:
    static constexpr std::size_t kKept = 2;
    static constexpr std::chrono::milliseconds kPauseBeforeOthers{200};
    void Work();
    // With the lock held: the picture being made is no longer wanted, so its decoding ends.
    void CancelUnwantedLocked();
    std::optional<PreparedPicture> Make(const PictureKey& key);
    // With the lock held: waits until the picture made from key is neither being made nor (with
    // queued) waiting to be made, and takes it when it was made.
    std::optional<PreparedPicture> TakeLocked(std::unique_lock<std::mutex>& lock,
                                              const PictureKey& key, bool queued);

    imaging::IGflAx& gfl_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable made_;
    std::optional<PictureKey> making_;
    std::deque<PictureKey> queue_;
    std::vector<PictureKey> wanted_;
    std::chrono::steady_clock::time_point preparedAt_;
    std::vector<PreparedPicture> done_;
    bool stop_ = false;
    // Set when the picture being made is no longer wanted; the imaging object looks at it.
    std::atomic<bool> cancel_{false};
    std::thread worker_;
};

}  // namespace korvane
