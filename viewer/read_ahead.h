#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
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
    QImage picture;
    QPoint topLeft;
};

// Prepares the pictures the next commands will most likely show, on a thread of its own with an
// imaging object of its own, while the current one is on screen. A command takes a prepared
// picture only when it is finished and made from exactly what the command would load now; it
// never waits for one.
class ReadAhead {
  public:
    explicit ReadAhead(imaging::IGflAx& gfl);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The pictures wanted next, most wanted first (at most two are kept). Work for anything else
    // is dropped; a picture being made when it is no longer wanted is finished and dropped.
    void Prepare(std::vector<PictureKey> wanted);

    // Takes the finished picture made from key, or nothing (never waits).
    std::optional<PreparedPicture> Take(const PictureKey& key);

    // As Take, but when that very picture is still being made (or waits to be), waits for it: for
    // the first picture, which nothing was shown before and which would otherwise be made twice.
    std::optional<PreparedPicture> TakeWhenMade(const PictureKey& key);

    // Drops everything prepared and wanted (a new root, say).
    void Clear();

  private:
    static constexpr std::size_t kKept = 2;
    void Work();
    std::optional<PreparedPicture> Make(const PictureKey& key);

    imaging::IGflAx& gfl_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable made_;
    std::optional<PictureKey> making_;
    std::deque<PictureKey> queue_;
    std::vector<PictureKey> wanted_;
    std::vector<PreparedPicture> done_;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace korvane
