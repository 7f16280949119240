#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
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
    std::uint32_t colours = 0;  // the screen's colours it is made for (ViewState::ScreenColours)
    bool operator==(const PictureKey&) const = default;
};

// A picture made ready to place, or its failure: loaded, fitted, made true colour and sharpened as
// the view mode says, exactly as a load on the window's thread would have made it.
struct PreparedPicture {
    PictureKey key;
    MadePicture made;
};

// Makes pictures on a thread of its own with an imaging object of its own: the one the window waits
// for, and those the next commands will most likely show, while the current one is on screen. The
// window never waits for it: it asks (Prepare), hears that a picture was made (the OnMade call, on
// this object's thread) and takes it when it is exactly what it asked for.
class ReadAhead {
  public:
    // Makes another imaging object, or nullptr.
    using MoreObjects = std::function<std::unique_ptr<imaging::IGflAx>()>;

    // gfl makes the pictures. With more, a picture that is no longer wanted and whose decoder
    // cannot stop (a PNG, a TIFF, a HEIF) is left to finish on its own, unused, while the next is
    // made at once with an object of its own (one such picture at a time: memory is bounded).
    explicit ReadAhead(imaging::IGflAx& gfl, MoreObjects more = {});
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Called on the making thread each time a picture (or its failure) is ready to take.
    void OnMade(std::function<void()> made);

    // The pictures wanted, most wanted first (at most two are kept). Work for anything else is
    // dropped; a picture being made when it is no longer wanted is cancelled. The first is
    // started at once, the others once no new call came for a moment.
    void Prepare(std::vector<PictureKey> wanted);

    // Takes the picture made from key, if it is made; never waits.
    std::optional<PreparedPicture> TakeIfMade(const PictureKey& key);

    // True when nothing is being made or waits to be.
    bool Idle();

  private:
    static constexpr std::size_t kKept = 2;
    static constexpr std::chrono::milliseconds kPauseBeforeOthers{200};
    // How long a cancelled picture may take to stop before the next is made beside it.
    static constexpr std::chrono::milliseconds kCancelPatience{60};

    // A thread that makes pictures with an imaging object of its own.
    struct Maker {
        imaging::IGflAx* gfl = nullptr;
        std::unique_ptr<imaging::IGflAx> owned;  // null for the object given at construction
        std::optional<PictureKey> making;        // guarded by the mutex, as is left
        bool left = false;  // left to finish a picture nobody wants; it then ends
        // Set when the picture being made is no longer wanted; the imaging object looks at it.
        std::atomic<bool> cancel{false};
        std::chrono::steady_clock::time_point cancelledAt;
        std::thread thread;
    };

    void Work(Maker& maker);
    // With the lock held: the picture being made is no longer wanted, so its decoding ends.
    void CancelUnwantedLocked();
    // Leaves a maker stuck on a cancelled picture and starts another, where the patience is out.
    void Watch();
    void StartMaker(imaging::IGflAx* gfl, std::unique_ptr<imaging::IGflAx> owned);

    MoreObjects more_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable watch_;
    std::unique_ptr<Maker> maker_;  // the one that takes the work
    std::unique_ptr<Maker> left_;   // one left to finish a picture nobody wants, if any
    std::deque<PictureKey> queue_;
    std::vector<PictureKey> wanted_;
    std::chrono::steady_clock::time_point preparedAt_;
    std::vector<PreparedPicture> done_;
    std::function<void()> onMade_;
    bool stop_ = false;
    std::thread watcher_;
};

}  // namespace korvane
