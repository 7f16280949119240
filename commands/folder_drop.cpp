#include "commands/folder_drop.h"

#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

namespace korvane {

DragCheck CheckDrag(const QMimeData* data) {
    // Only a list of local files and folders counts, as the desktop's file managers drag them.
    // A file list without any item is still a file list: it holds a number of items other than 1.
    const auto isLocal = [](const QUrl& url) { return url.isLocalFile(); };
    if (data == nullptr || !data->hasUrls())
        return {std::nullopt, "Drag'n'Drop: invalid data type"};
    const QList<QUrl> items = data->urls();
    if (!std::all_of(items.begin(), items.end(), isLocal))
        return {std::nullopt, "Drag'n'Drop: invalid data type"};
    if (items.size() != 1)
        return {std::nullopt, "Drag'n'Drop: move only single folder here"};
    return {QFile::encodeName(items.front().toLocalFile()).toStdString(), ""};
}

}  // namespace korvane
