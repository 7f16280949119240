#include "storage/background_save.h"

#include <chrono>

namespace korvane {

bool BackgroundSave::Start(Session& session) {
    if (running_.valid() || session.List.Revision() == savedRevision_ ||
        session.List.EntryCount() == 0) {
        return false;  // an empty list is left to the close, which removes the file
    }
    TakeChangesOnDisk(session);
    savedRevision_ = session.List.Revision();
    path_ = session.ListFilePath;
    running_ = std::async(std::launch::async,
                          [path = path_, snapshot = session.List.Snapshot(), done = done_] {
                              ListSave save = WriteListFile(path, snapshot);
                              if (done)
                                  done();
                              return save;
                          });
    return true;
}

std::optional<ListSave> BackgroundSave::Collect(Session& session) {
    if (!running_.valid() ||
        running_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return std::nullopt;
    }
    ListSave save = running_.get();
    if (save.ok() && path_ == session.ListFilePath)
        session.ListFileStamp = save.written;
    if (!save.ok())
        savedRevision_ = 0;  // try again at the next turn
    return save;
}

void BackgroundSave::Wait() {
    if (running_.valid())
        running_.wait();
}

}  // namespace korvane
