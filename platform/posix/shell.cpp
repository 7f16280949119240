#include "platform/shell.h"

#include "platform/filesystem.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace korvane::platform {

namespace {

// The path as the desktop takes it: absolute (a relative URL opens nothing), a file URL of its
// bytes percent-encoded as they are (a name that is not valid text still names its own file).
// Made here, not by QUrl, which would read the bytes as text.
QString LocalUri(const std::string& path) {
    return QString::fromLatin1(
        "file://" + QByteArray::fromStdString(AbsolutePath(path)).toPercentEncoding("/"));
}

bool IsText(const std::string& path) {
    return QString::fromLocal8Bit(path.c_str()).toLocal8Bit().toStdString() == path;
}

}  // namespace

bool OpenWithDesktop(const std::string& path) {
    if (IsText(path))
        return QDesktopServices::openUrl(QUrl(LocalUri(path), QUrl::StrictMode));
    // Qt hands the opener URLs as text, which turns a name that is not valid text into another
    // name: the freedesktop opener is handed the URL's own bytes instead, no shell between.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {LocalUri(path)});
}

bool ShowInFileManager(const std::string& path) {
    // The freedesktop FileManager1 interface; the call activates a file manager that offers it
    // when none runs yet.
    QDBusInterface manager(QStringLiteral("org.freedesktop.FileManager1"),
                           QStringLiteral("/org/freedesktop/FileManager1"),
                           QStringLiteral("org.freedesktop.FileManager1"),
                           QDBusConnection::sessionBus());
    if (!manager.isValid())
        return false;
    const QDBusMessage reply =
        manager.call(QStringLiteral("ShowItems"), QStringList{LocalUri(path)}, QString());
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace korvane::platform
