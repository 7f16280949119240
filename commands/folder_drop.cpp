#include "commands/folder_drop.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <vector>

namespace korvane {

namespace {

constexpr char kInvalid[] = "Drag'n'Drop: invalid data type";
constexpr char kNotOne[] = "Drag'n'Drop: move only single folder here";

// A local file's URL as the system names the file: "file:///C:/Pics" is C:\Pics on Windows (a
// share's "file://server/share" is \\server\share), in the program's bytes for names (UTF-8 on
// Windows; on Linux the file system's, which Qt writes as UTF-8).
std::string NativePath(const QUrl& url) {
    return QDir::toNativeSeparators(url.toLocalFile()).toUtf8().toStdString();
}

// The items of a file list as the file manager wrote it (text/uri-list): each local item's path as
// bytes, percent-decoded (on Linux a name that is not valid text stays the file's own); nothing
// when an item is not a local file.
std::optional<std::vector<std::string>> LocalItems(const QByteArray& list) {
    std::vector<std::string> items;
    for (QByteArray line : list.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
#ifdef _WIN32
        // Windows names are text: the URL holds a drive's path or a share's, as UTF-8.
        const QUrl url = QUrl::fromEncoded(line);
        if (!url.isLocalFile())
            return std::nullopt;
        items.push_back(NativePath(url));
        continue;
#endif
        QByteArray path;
        if (line.startsWith("file:///"))
            path = line.mid(7);
        else if (line.startsWith("file://localhost/"))
            path = line.mid(16);
        else
            return std::nullopt;
        items.push_back(QByteArray::fromPercentEncoding(path).toStdString());
    }
    return items;
}

}  // namespace

DragCheck CheckDrag(const QMimeData* data) {
    // Only a list of local files and folders counts, as the desktop's file managers drag them.
    // A file list without any item is still a file list: it holds a number of items other than 1.
    if (data == nullptr || !data->hasUrls())
        return {std::nullopt, kInvalid};
    const QString uriList = QStringLiteral("text/uri-list");
    if (data->hasFormat(uriList)) {
        const auto items = LocalItems(data->data(uriList));
        if (!items)
            return {std::nullopt, kInvalid};
        if (items->size() != 1)
            return {std::nullopt, kNotOne};
        return {items->front(), ""};
    }
    const QList<QUrl> items = data->urls();
    const auto isLocal = [](const QUrl& url) { return url.isLocalFile(); };
    if (!std::all_of(items.begin(), items.end(), isLocal))
        return {std::nullopt, kInvalid};
    if (items.size() != 1)
        return {std::nullopt, kNotOne};
    return {NativePath(items.front()), ""};
}

}  // namespace korvane
