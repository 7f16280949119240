#include "platform/shell.h"

#include "platform/filesystem.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QUrl>

namespace korvane::platform {

namespace {

// The path as the desktop takes it: absolute (a relative URL opens nothing), as text.
QString Decoded(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(AbsolutePath(path)));
}

}  // namespace

bool OpenWithDesktop(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(Decoded(path)));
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
        manager.call(QStringLiteral("ShowItems"),
                     QStringList{QUrl::fromLocalFile(Decoded(path)).toString()}, QString());
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace korvane::platform
