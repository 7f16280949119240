#include "storage/list_keeper.h"

namespace korvane {

ListKeeper::ListKeeper(Session& session, ListStore& store)
    : session_(session), store_(store), autosave_([this] {
          if (saveEnded_)
              saveEnded_();
      }) {
    autosave_.MarkSaved(session_);
    lapOfFile_ = session_.List.Lap();
}

void ListKeeper::OnSaveEnded(std::function<void()> saveEnded) {
    autosave_.Wait();
    saveEnded_ = std::move(saveEnded);
}

TakeFromOther ListKeeper::TakeNow() const {
    return session_.List.Lap() == lapOfFile_ ? TakeFromOther::Everything
                                             : TakeFromOther::RemovalsAndNew;
}

bool ListKeeper::Open(std::string_view text) {
    if (!session_.RootFolder.empty())
        SaveNow();
    update_.Stop();  // it walks the old root
    ListSource source = ListSource::Abandoned;
    if (!InitPaths(session_, text, store_, &source))
        return false;
    opened_ = source;
    autosave_.MarkSaved(session_);
    PrepareLap();
    return true;
}

void ListKeeper::PrepareLap() {
    PictureList& list = session_.List;
    if (list.EntryCount() > 0)
        list.CountLive();
    if (list.UnshownCount() <= 0)
        list.ResetLap();
    lapOfFile_ = list.Lap();
}

ListSource ListKeeper::Rebuild() {
    autosave_.Finish(session_);  // an older save must not land after the rebuild
    update_.Stop();              // the rebuild's walk finds whatever it would
    const ListSource source = store_.LoadList(session_, false);
    if (source == ListSource::Abandoned)
        return source;  // the old list stays, saved as it was
    session_.List.ResetLap();
    session_.List.CountLive();
    SaveNow();
    return source;
}

bool ListKeeper::StartUpdate(std::function<void()> done) {
    if (IsProgramFolder(session_.RootFolder))
        return false;
    update_.Start(session_, std::move(done));
    return true;
}

void ListKeeper::Tick() {
    // A save writes the whole list (a 1,000,000-entry list: about 55 MB and 0.2 s): one at most
    // every twenty times its length keeps the disk and the worker mostly idle; a small list is
    // saved at every period that finds a change.
    if (autosave_.Running() || std::chrono::steady_clock::now() < nextSave_)
        return;
    autosave_.Start(session_, TakeNow());
}

std::optional<ListSave> ListKeeper::Collect() {
    std::optional<ListSave> save = autosave_.Collect(session_);
    if (save)
        nextSave_ = std::chrono::steady_clock::now() + 20 * autosave_.LastDuration();
    return save;
}

std::optional<std::string> ListKeeper::SaveNow() {
    autosave_.Finish(session_);
    const auto failure = SaveListFile(session_, TakeNow());
    if (!failure)
        autosave_.MarkSaved(session_);
    return failure;
}

void ListKeeper::Erase() {
    autosave_.Wait();
    DeleteListFile(session_);
}

}  // namespace korvane
