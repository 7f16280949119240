#include "imaging/readers/reader.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "imaging/further_formats.h"
#include "imaging/pixels.h"

namespace korvane::imaging {

// Qt's reader, offered every file that no format of the list took, or that the one which took it
// could not read and lets Qt try (qt_reader.cpp).
std::unique_ptr<PictureReader> NewQtReader(ReaderTools& tools);

// The formats, in the order a file is offered to those that take it. A new format is a reader's
// file that defines its row, and its name on these two lines.
extern const ReaderKind kTargaFormat, kJpegFormat, kWebpFormat, kHeifFormat, kJxlFormat;

namespace {

constexpr const ReaderKind* kFormats[] = {&kTargaFormat, &kJpegFormat, &kWebpFormat, &kHeifFormat,
                                          &kJxlFormat};

}  // namespace

ReaderSet::ReaderSet(ReaderTools tools) {
    for (const ReaderKind* kind : kFormats)
        readers_.push_back(kind->make(tools));
    qt_ = NewQtReader(tools);
}

ReaderSet::~ReaderSet() = default;

std::vector<PictureReader*> ReaderSet::For(const QString& path, const QByteArray& head) {
    std::vector<PictureReader*> chain;
    bool qtAfter = true;
    for (std::size_t i = 0; i < std::size(kFormats); ++i) {
        if (kFormats[i]->takes(path, head)) {
            chain.push_back(readers_[i].get());
            qtAfter = kFormats[i]->qtAfter;
        }
    }
    if (qtAfter)
        chain.push_back(qt_.get());
    return chain;
}

qint64 ReaderSet::MaxFileBytes(const QString& path, const QByteArray& head) const {
    // Pictures that may keep their pixels as they are (BMP, TIFF, Targa) take up to the budget's
    // pixels at 32 bits and their headers; the others are coded, and far smaller. A larger file
    // (a sparse file, a disk image named .jpg) is no picture to show: it is refused before any
    // reader looks at it, as some read on to the file's end looking for their next marker.
    const QByteArray qtFormat = QtFormatOf(head);
    bool raw = qtFormat == "bmp" || qtFormat == "tiff";
    for (const ReaderKind* kind : kFormats)
        raw = raw || (kind->raw && kind->takes(path, head));
    return raw ? static_cast<qint64>(kMaxPixelBytes) + (qint64{64} << 20) : kMaxCodedFileBytes;
}

void ReaderSet::SetCancel(const std::atomic<bool>* cancel) {
    for (const auto& reader : readers_)
        reader->SetCancel(cancel);
    qt_->SetCancel(cancel);
}

void ReaderSet::Release() {
    for (const auto& reader : readers_)
        reader->Release();
    qt_->Release();
}

#ifdef _WIN32
namespace {

// The path as the system's file calls take every file: full and clean, in the \\?\ form (for a
// share, its UNC variant). That form takes paths past MAX_PATH, and names files only: a file
// named as a device ("CON.jpg", made on Linux) is that file, never the console.
std::wstring FilePath(const std::string& path) {
    const QString native = QDir::toNativeSeparators(
        QDir::cleanPath(QFileInfo(QString::fromUtf8(path)).absoluteFilePath()));
    if (native.startsWith(u"\\\\?\\"))
        return native.toStdWString();
    if (native.startsWith(u"\\\\"))
        return L"\\\\?\\UNC\\" + native.mid(2).toStdWString();
    return L"\\\\?\\" + native.toStdWString();
}

}  // namespace

QString OpenPictureFile(const std::string& path, QFile& device) {
    const std::wstring file = FilePath(path);
    const HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return QStringLiteral("the file does not exist");
        // (A folder opens only with backup semantics: refused as access.)
        const DWORD attributes = ::GetFileAttributesW(file.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return QStringLiteral("not a regular file");
        return error == ERROR_ACCESS_DENIED ? QStringLiteral("permission denied")
                                            : QStringLiteral("the file cannot be opened");
    }
    BY_HANDLE_FILE_INFORMATION about{};
    if (!::GetFileInformationByHandle(handle, &about) ||
        (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        ::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        return QStringLiteral("not a regular file");
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        return QStringLiteral("the file cannot be opened");
    }
    if (!device.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::_close(fd);
        return device.errorString();
    }
    return {};
}
#else
QString OpenPictureFile(const std::string& path, QFile& device) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return QStringLiteral("the file does not exist");
        if (errno == EACCES || errno == EPERM)
            return QStringLiteral("permission denied");
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return QStringLiteral("not a regular file");
    }
    if (!device.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return device.errorString();
    }
    return {};
}
#endif

const FurtherFormats* ReadForFurther(const char* name, const ReadRequest& request,
                                     ReaderTools& tools, Opened& refusal) {
    std::string why;
    const FurtherFormats* further = Further(why);
    if (further == nullptr) {
        refusal = Opened::Refuse(
            why.empty() ? std::string("this build does not read ") + name : why, true);
        return nullptr;
    }
    if (!ReadWholeFile(request.device, tools.bytes, why)) {
        refusal = Opened::Refuse(why, true);
        return nullptr;
    }
    return further;
}

bool HeadIs(const QByteArray& head, FileKind kind) {
    return KindOf(reinterpret_cast<const unsigned char*>(head.constData()),
                  static_cast<std::size_t>(head.size())) == kind;
}

Opened DecodeWhole(const ReadRequest& request, ReaderTools& tools, WholeDecoder decoder) {
    DecodeBudget& budget = tools.budget;
    const Proceed proceed = [&budget](QSize size) {
        if (budget.Cancelled())
            return false;
        budget.Claim(PixelBytes(size));
        return true;
    };
    Decoded decoded;
    std::string why;
    if (!decoder(tools.bytes.data(), tools.bytes.size(), kMaxPixels, proceed, decoded, why))
        return Opened::Refuse(why, true);
    Opened opened;
    opened.as = Opened::As::Picture;
    opened.picture = ReducedToFit(std::move(decoded.image), request.box);
    opened.icc = std::move(decoded.icc);
    return opened;
}

}  // namespace korvane::imaging
