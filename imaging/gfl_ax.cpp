#include "imaging/gfl_ax.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include "imaging/budget.h"
#include "imaging/further_formats.h"
#include "imaging/pixels.h"
#include "imaging/readers/reader.h"

namespace korvane::imaging {

namespace {

// Two imaging objects (the window's and the one that prepares pictures ahead) may decode at
// once; a picture too large to keep buffers for takes this first, so that two of them are never
// in memory together.
std::mutex& LargePictures() {
    static std::mutex largePictures;
    return largePictures;
}

Result Failure(HResult code, std::string text) {
    return {code, std::move(text)};
}

Result CannotLoad(const QString& path, const QString& why) {
    return Failure(E_FAIL,
                   ("Cannot load " + QFileInfo(path).fileName() + ": " + why).toStdString());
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

class GflAx final : public IGflAx, private DecodeBudget {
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

    // A picture its own reader decodes is always true colour.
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
        readers_.SetCancel(cancel);
    }

    Result FreeBitmap() override {
        pending_.active = false;
        bitmap_ = QImage();
        icc_.clear();
        if (bytes_.capacity() > static_cast<std::size_t>(kKeptBufferBytes))
            std::vector<unsigned char>().swap(bytes_);
        for (QImage* buffer : {&decodeBuffer_, &reducedBuffer_}) {
            if (buffer->sizeInBytes() > kKeptBufferBytes)
                *buffer = QImage();
        }
        readers_.Release();
        return Settled({});
    }

  private:
    static Result NoBitmap() { return Failure(E_FAIL, "No picture is loaded"); }

    // DecodeBudget
    bool Cancelled() const override {
        return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed);
    }
    void Claim(std::uint64_t bytes) override {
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

    // Loads path, reduced to fit box when box is valid: the file is offered to its readers in
    // turn, until one reads it or refuses it for good.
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
        if (const QString why = OpenPictureFile(native, device); !why.isEmpty())
            return CannotLoad(file, why);
        const QByteArray head = device.peek(32);
        if (device.size() > readers_.MaxFileBytes(file, head))
            return CannotLoad(file, QStringLiteral("the file is too large for a picture"));
        const std::vector<PictureReader*> chain = readers_.For(file, head);
        QString why;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            Opened opened =
                chain[i]->Open({device, native, file, head, box, i > 0 ? chain[i - 1] : nullptr});
            if (opened.as == Opened::As::Picture) {
                bitmap_ = std::move(opened.picture);
                icc_ = std::move(opened.icc);
                return {};
            }
            if (opened.as == Opened::As::Header) {
                if (TooLarge(opened.stored))
                    return CannotLoad(file, QStringLiteral("the picture is too large"));
                pending_ = {true, chain[i], opened.stored, opened.turn, file};
                icc_ = std::move(opened.icc);
                // A full picture waits for its first use; a thumbnail is made at once.
                if (!box.isValid())
                    return {};
                std::string reason;
                const Result r =
                    DecodeReduced(FitWithin(pending_.Shown(), box.width(), box.height()), &reason);
                // A cancelled decode is not tried again another way.
                if (r.ok() || Cancelled() || i + 1 == chain.size())
                    return r;
                icc_.clear();
                opened = Opened::Refuse(reason);
            }
            if (!opened.why.isEmpty() && (why.isEmpty() || !opened.weak))
                why = opened.why;
            if (opened.final)
                break;
        }
        return CannotLoad(file,
                          why.isEmpty() ? QStringLiteral("not a picture of a known kind") : why);
    }

    // A picture whose header was read decodes when its pixels are first needed. When that is a
    // Resize, it decodes at the smallest size its format offers still covering the new size and
    // is reduced from there: the same picture, without decoding every pixel of a large photo for
    // a screen-sized view.
    struct Pending {
        bool active = false;
        PictureReader* reader = nullptr;
        QSize stored;  // the size in the file, before the EXIF turn
        QImageIOHandler::Transformations turn;
        QString file;
        QSize Shown() const {
            return turn & QImageIOHandler::TransformationRotate90 ? stored.transposed() : stored;
        }
    };

    Result Materialize() const {
        if (!pending_.active)
            return {};
        pending_.active = false;
        std::string why;
        if (!pending_.reader->Decode(QSize(), decodeBuffer_, why))
            return CannotLoad(pending_.file, QString::fromStdString(why));
        bitmap_ = Oriented(decodeBuffer_, pending_.turn);
        return {};
    }

    // The pending picture decoded and resampled to exactly size (as shown); the decoder's reason
    // in *why when it fails.
    Result DecodeReduced(QSize size, std::string* reason = nullptr) {
        pending_.active = false;
        const bool turned = pending_.turn & QImageIOHandler::TransformationRotate90;
        std::string why;
        if (!pending_.reader->Decode(turned ? size.transposed() : size, reducedBuffer_, why)) {
            if (reason != nullptr)
                *reason = why;
            return CannotLoad(pending_.file, QString::fromStdString(why));
        }
        QImage image = Oriented(reducedBuffer_, pending_.turn);
        bitmap_ = image.size() == size ? image : ResizeSmooth(image, size.width(), size.height());
        if (bitmap_.isNull())
            return Failure(E_FAIL, "Not enough memory to resize the picture");
        return {};
    }

    // Lazily filled: a pending picture becomes pixels on first use, also from a const operation.
    mutable Pending pending_;
    mutable QImage bitmap_;
    mutable QImage decodeBuffer_;       // full-size decodes
    mutable QImage reducedBuffer_;      // DCT-reduced decodes, before the last reduction
    std::vector<unsigned char> bytes_;  // a file read whole for its reader
    mutable std::string icc_;           // the colour profile of the bitmap, until it is converted
    mutable std::unique_lock<std::mutex> large_{LargePictures(), std::defer_lock};
    const std::atomic<bool>* cancel_ = nullptr;
    std::string pluginsPathname_;
    ReaderSet readers_{ReaderTools{*this, bytes_, decodeBuffer_}};
};
}  // namespace

}  // namespace korvane::imaging

KORVANE_MODULE_EXPORT korvane::imaging::IGflAx* KorvaneCreateGflAx() {
    return new (std::nothrow) korvane::imaging::GflAx();
}
