#include "imaging/gfl_ax.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "imaging/decoders.h"
#include "imaging/further_formats.h"
#include "imaging/jpeg.h"
#include "imaging/pixels.h"
#include "imaging/targa.h"

namespace korvane::imaging {

namespace {

// One budget for every way in: a picture of up to 200 megapixels loads (a 100-megapixel photo
// needs 400 MB at 32 bits); a larger one fails before anything large is allocated.
constexpr std::uint64_t kMaxPixels = 200'000'000;
constexpr std::uint64_t kMaxPixelBytes = kMaxPixels * 4;
// Qt's readers allocate their image in one piece; a little beyond the budget's pixels for the
// row padding of odd sizes.
constexpr int kAllocationLimitMb = static_cast<int>((kMaxPixelBytes >> 20) + 16);
// Buffers kept from picture to picture for reuse (first touch of fresh memory costs more than the
// decoding here); a larger one is given back once its picture is shown.
constexpr qsizetype kKeptBufferBytes = qsizetype{256} << 20;

// Two imaging objects (the window's and the one that prepares pictures ahead) may decode at
// once; a picture too large to keep buffers for takes this first, so that two of them are never
// in memory together.
std::mutex& LargePictures() {
    static std::mutex largePictures;
    return largePictures;
}

std::uint64_t PixelBytes(QSize size) {
    return std::uint64_t{static_cast<unsigned>(std::abs(size.width()))} *
           static_cast<unsigned>(std::abs(size.height())) * 4;
}

bool TooLarge(QSize size) {
    // A top-down BMP reports a negative height.
    return std::uint64_t{static_cast<unsigned>(std::abs(size.width()))} *
               static_cast<unsigned>(std::abs(size.height())) >
           kMaxPixels;
}

const char* KindName(FileKind kind) {
    switch (kind) {
        case FileKind::WebP:
            return "WebP";
        case FileKind::Heif:
            return "HEIF or AVIF";
        case FileKind::Jxl:
            return "JPEG XL";
        case FileKind::Other:
            break;
    }
    return "this kind of picture";
}

// Extensions of the Targa family, which carry no signature of their own.
bool IsTargaFamily(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == "tga" || suffix == "bpx" || suffix == "vda" || suffix == "icb";
}

// The Qt reader a file's signature names. Told it, Qt loads that one plug-in; asked to decide from
// the content, it loads every plug-in it has (TIFF's, WebP's, ... with their libraries) to ask
// each. Empty: no signature known here, and Qt asks them all.
QByteArray QtFormatOf(const QByteArray& head) {
    if (head.startsWith("\xFF\xD8\xFF"))
        return QByteArrayLiteral("jpeg");
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return QByteArrayLiteral("png");
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return QByteArrayLiteral("gif");
    if (head.startsWith("BM"))
        return QByteArrayLiteral("bmp");
    if (head.startsWith("II*") || head.startsWith(QByteArrayLiteral("MM\0*")))
        return QByteArrayLiteral("tiff");
    return {};
}

// The most a picture within the budget takes on disk. Pictures that may keep their pixels as they
// are (BMP, TIFF, Targa) take up to the budget's pixels at 32 bits and their headers; the others
// are coded, and far smaller. A larger file (a sparse file, a disk image named .jpg) is no picture
// to show: it is refused before any reader looks at it, as some read on to the file's end
// looking for their next marker.
qint64 MaxFileBytes(const QString& path, const QByteArray& format) {
    const bool raw = IsTargaFamily(path) || format == "bmp" || format == "tiff";
    return raw ? static_cast<qint64>(kMaxPixelBytes) + (qint64{64} << 20) : kMaxCodedFileBytes;
}

// Opens path (its native bytes) for reading into device, or answers why it cannot. Only a regular
// file is opened, and never in a way that could wait for a FIFO's writer or a device.
#ifdef _WIN32
QString OpenForReading(const std::string& path, QFile& device) {
    // UTF-8, opened through Qt's wide-character calls (which take paths past MAX_PATH too).
    device.setFileName(QString::fromUtf8(path));
    const QFileInfo info(device.fileName());
    if (!info.exists())
        return QStringLiteral("the file does not exist");
    if (!info.isFile())
        return QStringLiteral("not a regular file");
    if (!device.open(QIODevice::ReadOnly)) {
        return device.error() == QFileDevice::PermissionsError ? QStringLiteral("permission denied")
                                                               : device.errorString();
    }
    return {};
}
#else
QString OpenForReading(const std::string& path, QFile& device) {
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

Result Failure(HResult code, std::string text) {
    return {code, std::move(text)};
}

Result CannotLoad(const QString& path, const QString& why) {
    return Failure(E_FAIL,
                   ("Cannot load " + QFileInfo(path).fileName() + ": " + why).toStdString());
}

// Applies the orientation a photo's EXIF data asks for: mirror and flip first, then the quarter
// turn (as Qt's own readers do); the three-quarter turn on its own.
QImage Oriented(QImage image, QImageIOHandler::Transformations turn) {
    if (turn == QImageIOHandler::TransformationNone)
        return image;
    if (turn == QImageIOHandler::TransformationRotate270)
        return image.transformed(QTransform().rotate(270));
    image = std::move(image).mirrored(turn & QImageIOHandler::TransformationMirror,
                                      turn & QImageIOHandler::TransformationFlip);
    if (turn & QImageIOHandler::TransformationRotate90)
        image = image.transformed(QTransform().rotate(90));
    return image;
}

// Nothing may leave the module as an exception: every failure is E_FAIL with its reason.
template <typename Body>
Result Guarded(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return Failure(E_FAIL, "not enough memory for the picture");
    } catch (const std::exception& e) {
        return Failure(E_FAIL, e.what());
    } catch (...) {
        return Failure(E_FAIL, "unexpected failure in the imaging component");
    }
}

class GflAx final : public IGflAx {
  public:
    Result SetPluginsPathname(const std::string& value) override {
        pluginsPathname_ = value;
        return {};
    }

    Result LoadBitmap(const std::string& path) override {
        return Settled(Guarded([&] { return Load(path, QSize()); }));
    }

    Result LoadThumbnail(const std::string& path, std::int32_t width,
                         std::int32_t height) override {
        if (width < 1 || height < 1)
            return Failure(E_INVALIDARG, "The thumbnail size is empty");
        return Settled(Guarded([&] { return Load(path, QSize(width, height)); }));
    }

    std::int32_t Width() const override {
        return pending_.active ? pending_.Shown().width() : bitmap_.width();
    }
    std::int32_t Height() const override {
        return pending_.active ? pending_.Shown().height() : bitmap_.height();
    }

    Result Resize(std::int32_t width, std::int32_t height) override {
        return Settled(Guarded([&] { return DoResize(width, height); }));
    }
    Result DoResize(std::int32_t width, std::int32_t height) {
        if (width < 1 || height < 1)
            return Failure(E_INVALIDARG, "The new size is empty");
        if (pending_.active)
            return DecodeReduced(QSize(width, height));
        if (bitmap_.isNull())
            return NoBitmap();
        QImage resized = ResizeSmooth(TakeBitmap(), width, height);
        if (resized.isNull())
            return Failure(E_FAIL, "Not enough memory to resize the picture");
        bitmap_ = std::move(resized);
        return {};
    }

    Result Crop(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override {
        return Settled(Guarded([&] { return DoCrop(x, y, width, height); }));
    }
    Result DoCrop(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
        if (auto r = Materialize(); !r.ok())
            return r;
        if (bitmap_.isNull())
            return NoBitmap();
        const QRect area = QRect(x, y, width, height).intersected(bitmap_.rect());
        if (area.isEmpty())
            return Failure(E_INVALIDARG, "The crop rectangle lies outside the picture");
        bitmap_ = bitmap_.copy(area);
        return {};
    }

    // A JPEG always decodes to true colour.
    std::int32_t BitmapType() const override {
        return pending_.active ? AX_TrueColors : TypeOf(bitmap_);
    }

    Result ChangeColorDepth(std::int32_t mode, std::int32_t, std::int32_t) override {
        return Settled(Guarded([&] { return DoChangeColorDepth(mode); }));
    }
    Result DoChangeColorDepth(std::int32_t mode) {
        if (auto r = Materialize(); !r.ok())
            return r;
        if (bitmap_.isNull())
            return NoBitmap();
        if (mode != Ax_ToTrueColors)
            return Failure(E_NOTIMPL, "Only true colour is supported");
        QImage converted = ToTrueColour(bitmap_);
        if (converted.isNull())
            return Failure(E_FAIL, "Not enough memory to convert the picture");
        bitmap_ = std::move(converted);
        return {};
    }

    Result Sharpen(std::int32_t strength) override {
        return Settled(Guarded([&] { return DoSharpen(strength); }));
    }
    Result DoSharpen(std::int32_t strength) {
        if (auto r = Materialize(); !r.ok())
            return r;
        if (bitmap_.isNull())
            return NoBitmap();
        if (strength < 0 || strength > 100)
            return Failure(E_INVALIDARG, "The strength lies outside 0 to 100");
        SharpenInPlace(bitmap_, strength);
        return {};
    }

    Result GetPicture(QImage& picture) const override {
        return Settled(Guarded([&] { return DoGetPicture(picture); }));
    }
    Result DoGetPicture(QImage& picture) const {
        if (auto r = Materialize(); !r.ok())
            return r;
        if (bitmap_.isNull())
            return NoBitmap();
        // The colours are converted once, on the picture as it is shown (fitted, most often).
        if (!icc_.empty()) {
            ToScreenColours(bitmap_, icc_);
            icc_.clear();
        }
        picture = bitmap_;  // shared: freeing the bitmap leaves the caller's copy alone
        return {};
    }

    Result SetPicture(const QImage& picture) override {
        if (picture.isNull())
            return Failure(E_INVALIDARG, "The picture is empty");
        pending_.active = false;
        bitmap_ = picture;
        icc_.clear();  // the caller's picture is in the screen's colours already
        return Settled({});
    }

    void SetScreenProfile(const std::string& icc) override { SetScreenColours(icc); }

    void SetCancel(const std::atomic<bool>* cancel) override {
        cancel_ = cancel;
        jpeg_.SetCancel(cancel);
    }

    Result FreeBitmap() override {
        pending_.active = false;
        bitmap_ = QImage();
        icc_.clear();
        if (file_.capacity() > static_cast<std::size_t>(kKeptBufferBytes))
            std::vector<unsigned char>().swap(file_);
        for (QImage* buffer : {&decodeBuffer_, &reducedBuffer_}) {
            if (buffer->sizeInBytes() > kKeptBufferBytes)
                *buffer = QImage();
        }
        jpeg_.Release();
        return Settled({});
    }

  private:
    static Result NoBitmap() { return Failure(E_FAIL, "No picture is loaded"); }

    bool Cancelled() const {
        return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed);
    }

    // Before work that needs bytes of memory at once: a large picture waits until no other object
    // holds one.
    void NeedLarge(std::uint64_t bytes) const {
        if (bytes > static_cast<std::uint64_t>(kKeptBufferBytes) && !large_.owns_lock())
            large_.lock();
    }
    // After every operation: the claim on large pictures ends once this object holds none.
    Result Settled(Result result) const {
        if (large_.owns_lock() && bitmap_.sizeInBytes() <= kKeptBufferBytes &&
            decodeBuffer_.sizeInBytes() <= kKeptBufferBytes &&
            reducedBuffer_.sizeInBytes() <= kKeptBufferBytes) {
            large_.unlock();
        }
        return result;
    }

    // The bitmap, taken out to be worked on. A decode buffer that shares its pixels and is too
    // large to be kept anyway lets go of them, so that the work can use them up in place.
    QImage TakeBitmap() {
        QImage taken = std::exchange(bitmap_, QImage());
        if (decodeBuffer_.sizeInBytes() > kKeptBufferBytes &&
            taken.constBits() == decodeBuffer_.constBits())
            decodeBuffer_ = QImage();
        return taken;
    }

    // Loads path, reduced to fit box when box is valid.
    Result Load(const std::string& path, QSize box) {
        pending_.active = false;
        bitmap_ = QImage();
        icc_.clear();
        // The buffers are decoded into again: the last picture's colour space must not stay with
        // them (its pixels are all written anew).
        for (QImage* buffer : {&decodeBuffer_, &reducedBuffer_}) {
            if (buffer->colorSpace().isValid())
                buffer->setColorSpace(QColorSpace());
        }
        // The path stays the file system's bytes up to the file itself: a name that is not valid
        // text in any encoding opens all the same. Only the name in a message is decoded.
        const std::string native = path.substr(0, path.find('\0'));
        const QString file = QString::fromUtf8(native);
        QFile device;
        if (const QString why = OpenForReading(native, device); !why.isEmpty())
            return CannotLoad(file, why);
        const QByteArray qtFormat = QtFormatOf(device.peek(8));
        if (device.size() > MaxFileBytes(file, qtFormat))
            return CannotLoad(file, QStringLiteral("the file is too large for a picture"));
        QImageReader::setAllocationLimit(kAllocationLimitMb);
        // A reader from the start of the file (the direct JPEG path reads the file on its own).
        const auto freshReader = [&device, &qtFormat] {
            device.seek(0);
            auto reader = std::make_unique<QImageReader>(&device, qtFormat);
            // Told the format, Qt must not go asking every plug-in whether it takes that too.
            reader->setAutoDetectImageFormat(qtFormat.isEmpty());
            reader->setDecideFormatFromContent(qtFormat.isEmpty());
            reader->setAutoTransform(true);  // photos the right way up
            return reader;
        };
        auto reader = freshReader();
        QImage image;
        QString why;
        // Targa carries no signature (Qt's readers even take some Targa files for icons), and Qt's
        // own Targa reader refuses files without the optional footer, which most lack: the
        // Targa family goes to a reader that takes them, and only then to content sniffing.
        if (IsTargaFamily(file)) {
            const QByteArray head = device.peek(18);
            if (head.size() == 18) {
                const auto at = [&head](int i) { return static_cast<unsigned char>(head[i]); };
                NeedLarge(PixelBytes(QSize(at(12) | at(13) << 8, at(14) | at(15) << 8)));
            }
            std::string reason;
            image = ReadTarga(native, reason, kMaxPixels);
            why = QString::fromStdString(reason);
            image = ReducedToFit(std::move(image), box);
        }
        if (image.isNull()) {
            const QByteArray head = device.peek(32);
            const FileKind kind = KindOf(reinterpret_cast<const unsigned char*>(head.constData()),
                                         static_cast<std::size_t>(head.size()));
            if (kind != FileKind::Other)
                return LoadFromMemory(kind, device, file, box);
        }
        if (image.isNull() && reader->canRead() && reader->format() == "jpeg") {
            std::string reason;
            QSize stored;
            const QImageIOHandler::Transformations turn = reader->transformation();
            const bool opened = jpeg_.Open(device, stored, reason);
            reader = freshReader();
            if (opened) {
                if (TooLarge(stored))
                    return CannotLoad(file, QStringLiteral("the picture is too large"));
                pending_ = {true, stored, turn, file};
                icc_ = jpeg_.IccProfile();
                // A full picture waits for its first use; a thumbnail is made at once.
                if (!box.isValid())
                    return {};
                const Result r =
                    DecodeReduced(FitWithin(pending_.Shown(), box.width(), box.height()));
                if (r.ok() || Cancelled())
                    return r;  // a cancelled decode is not tried again another way
                why = QString::fromStdString(r.description);
            } else {
                why = QString::fromStdString(reason);
            }
        }
        // Other formats, and JPEG files the direct path does not take, through Qt.
        // They decode in full: Qt's own reduced reading of them is slower than a full read and a
        // reduction. The budget holds for them as for the direct path, also when that path
        // refused the file first.
        if (image.isNull() && reader->canRead()) {
            if (TooLarge(reader->size()))
                return CannotLoad(file, QStringLiteral("the picture is too large"));
            std::string reason;
            if (reader->format() == "jpeg" &&
                !jpeg_.Affordable(reader->size(), kMaxPixelBytes, reason)) {
                return CannotLoad(file, QString::fromStdString(reason));
            }
        }
        if (image.isNull() && reader->canRead()) {
            if (Cancelled())
                return CannotLoad(file, QStringLiteral("the decoding was cancelled"));
            NeedLarge(PixelBytes(reader->size()));
        }
        if (image.isNull() && reader->canRead() && reader->read(&decodeBuffer_)) {
            // The profile Qt's reader found (PNG, TIFF, ...).
            icc_ = decodeBuffer_.colorSpace().iccProfile().toStdString();
            // A buffer too large to keep for the next picture is handed over whole.
            image = decodeBuffer_.sizeInBytes() > kKeptBufferBytes
                        ? ReducedToFit(std::exchange(decodeBuffer_, QImage()), box)
                        : ReducedToFit(decodeBuffer_, box);
        } else if (image.isNull() && why.isEmpty()) {
            why = reader->errorString();
        }
        if (image.isNull()) {
            return CannotLoad(
                file, why.isEmpty() ? QStringLiteral("not a picture of a known kind") : why);
        }
        bitmap_ = std::move(image);
        return {};
    }

    // HEIF, AVIF, JPEG XL and WebP: the file is read whole and decoded from memory.
    Result LoadFromMemory(FileKind kind, QFile& device, const QString& file, QSize box) {
        std::string why;
        further_ = Further(why);
        if (further_ == nullptr) {
            if (why.empty())
                why = std::string("this build does not read ") + KindName(kind);
            return CannotLoad(file, QString::fromStdString(why));
        }
        if (!ReadWholeFile(device, file_, why))
            return CannotLoad(file, QString::fromStdString(why));
        if (kind == FileKind::WebP) {
            // Decoded on first use, at the size then asked for, as a JPEG is.
            if (!further_->readWebpHeader(file_.data(), file_.size(), webp_, why))
                return CannotLoad(file, QString::fromStdString(why));
            if (TooLarge(webp_.stored))
                return CannotLoad(file, QStringLiteral("the picture is too large"));
            pending_ = {true, webp_.stored, webp_.turn, file, true};
            icc_ = webp_.icc;
            if (!box.isValid())
                return {};
            return DecodeReduced(FitWithin(pending_.Shown(), box.width(), box.height()));
        }
        // Their decoders cannot be stopped midway: a cancel is looked at once the size is known.
        const Proceed proceed = [this](QSize size) {
            if (Cancelled())
                return false;
            NeedLarge(PixelBytes(size));
            return true;
        };
        Decoded decoded;
        const bool ok = kind == FileKind::Heif && further_->isAvif(file_.data(), file_.size())
                            ? further_->decodeAvif(file_.data(), file_.size(), kMaxPixels, proceed,
                                                   decoded, why)
                        : kind == FileKind::Heif
                            ? further_->decodeHeif(file_.data(), file_.size(), kMaxPixels, proceed,
                                                   decoded, why)
                            : further_->decodeJxl(file_.data(), file_.size(), kMaxPixels, proceed,
                                                  decoded, why);
        if (!ok)
            return CannotLoad(file, QString::fromStdString(why));
        bitmap_ = ReducedToFit(std::move(decoded.image), box);
        icc_ = std::move(decoded.icc);
        return {};
    }

    // A JPEG opened by LoadBitmap decodes when its pixels are first needed. When that is a Resize,
    // it decodes at the smallest DCT scale still covering the new size and is reduced from there:
    // the same picture, without decoding every pixel of a large photo for a screen-sized view.
    struct Pending {
        bool active = false;
        QSize stored;  // the size in the file, before the EXIF turn
        QImageIOHandler::Transformations turn;
        QString file;
        bool webp = false;  // a WebP picture (else a JPEG)
        QSize Shown() const {
            return turn & QImageIOHandler::TransformationRotate90 ? stored.transposed() : stored;
        }
    };

    Result Materialize() const {
        if (!pending_.active)
            return {};
        pending_.active = false;
        std::string why;
        if (pending_.webp) {
            NeedLarge(PixelBytes(pending_.stored));
            if (!further_->decodeWebp(file_.data(), file_.size(), webp_, QSize(), decodeBuffer_,
                                      why))
                return CannotLoad(pending_.file, QString::fromStdString(why));
            bitmap_ = Oriented(decodeBuffer_, pending_.turn);
            return {};
        }
        NeedLarge(jpeg_.DecodeBytes(jpeg_.ScaledSize(QSize())));
        if (!jpeg_.Decode(QSize(), decodeBuffer_, kMaxPixelBytes, why))
            return CannotLoad(pending_.file, QString::fromStdString(why));
        bitmap_ = Oriented(decodeBuffer_, pending_.turn);
        return {};
    }

    // The pending JPEG decoded and resampled to exactly size (as shown).
    Result DecodeReduced(QSize size) {
        pending_.active = false;
        const bool turned = pending_.turn & QImageIOHandler::TransformationRotate90;
        std::string why;
        const QSize atLeast = turned ? size.transposed() : size;
        if (pending_.webp) {
            // WebP reduces to exactly the size asked for as it decodes.
            if (!further_->decodeWebp(file_.data(), file_.size(), webp_, atLeast, reducedBuffer_,
                                      why))
                return CannotLoad(pending_.file, QString::fromStdString(why));
        } else {
            NeedLarge(jpeg_.DecodeBytes(jpeg_.ScaledSize(atLeast)));
            if (!jpeg_.Decode(atLeast, reducedBuffer_, kMaxPixelBytes, why))
                return CannotLoad(pending_.file, QString::fromStdString(why));
        }
        QImage image = Oriented(reducedBuffer_, pending_.turn);
        bitmap_ = image.size() == size ? image : ResizeSmooth(image, size.width(), size.height());
        if (bitmap_.isNull())
            return Failure(E_FAIL, "Not enough memory to resize the picture");
        return {};
    }

    // Lazily filled: a pending JPEG becomes pixels on first use, also from a const operation.
    mutable Pending pending_;
    mutable QImage bitmap_;
    mutable QImage decodeBuffer_;   // full-size decodes
    mutable QImage reducedBuffer_;  // DCT-reduced decodes, before the last reduction
    mutable JpegReader jpeg_;
    mutable std::vector<unsigned char> file_;  // a file decoded from memory
    WebpHeader webp_;
    const FurtherFormats* further_ = nullptr;  // the decoders of the file from memory
    mutable std::string icc_;  // the colour profile of the bitmap, until it is converted
    mutable std::unique_lock<std::mutex> large_{LargePictures(), std::defer_lock};
    const std::atomic<bool>* cancel_ = nullptr;
    std::string pluginsPathname_;
};
}  // namespace

}  // namespace korvane::imaging

KORVANE_MODULE_EXPORT korvane::imaging::IGflAx* KorvaneCreateGflAx() {
    return new (std::nothrow) korvane::imaging::GflAx();
}
