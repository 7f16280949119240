#include "commands/folder_drop.h"

#include <QFile>
#include <QMimeData>
#include <QUrl>

namespace korvane {

DragCheck CheckDrag(const QMimeData* data) {
    // Only a list of local files and folders counts, as the desktop's file managers drag them.
    QList<QUrl> items;
    if (data != nullptr && data->hasUrls()) {
        items = data->urls();
        for (const QUrl& url : items) {
            if (!url.isLocalFile()) {
                items.clear();
                break;
            }
        }
    }
    if (items.isEmpty())
        return {std::nullopt, "Drag'n'Drop: invalid data type"};
    if (items.size() != 1)
        return {std::nullopt, "Drag'n'Drop: move only single folder here"};
    return {QFile::encodeName(items.front().toLocalFile()).toStdString(), ""};
}

}  // namespace korvane
