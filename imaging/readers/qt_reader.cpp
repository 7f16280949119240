#include <QColorSpace>
#include <QImageReader>
#include <utility>

#include "imaging/pixels.h"
#include "imaging/readers/reader.h"

// Qt's own readers: PNG, GIF, BMP, TIFF, and the JPEG files libjpeg-turbo's direct path does not
// take. They decode in full: Qt's own reduced reading of them is slower than a full read and a
// reduction.
namespace korvane::imaging {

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

namespace {

class QtReader final : public PictureReader {
  public:
    explicit QtReader(ReaderTools& tools) : tools_(tools) {}

    Opened Open(const ReadRequest& request) override {
        QImageReader::setAllocationLimit(kAllocationLimitMb);
        // Told the format its signature names, Qt loads that one plug-in; asked to decide from
        // the content, it loads every plug-in it has (TIFF's, WebP's, ... with their libraries)
        // to ask each.
        const QByteArray format = QtFormatOf(request.head);
        request.device.seek(0);
        QImageReader reader(&request.device, format);
        reader.setAutoDetectImageFormat(format.isEmpty());
        reader.setDecideFormatFromContent(format.isEmpty());
        reader.setAutoTransform(true);  // photos the right way up
        if (!reader.canRead())
            return Weak(reader.errorString());
        // The budget holds here as for the other readers, also when one refused the file first.
        if (TooLarge(reader.size()))
            return Opened::Refuse(QStringLiteral("the picture is too large"), true);
        std::string why;
        if (request.before != nullptr && !request.before->Affordable(reader.size(), why))
            return Opened::Refuse(why, true);
        if (tools_.budget.Cancelled())
            return Opened::Refuse(QStringLiteral("the decoding was cancelled"), true);
        tools_.budget.Claim(PixelBytes(reader.size()));
        QImage& buffer = tools_.buffer;
        if (!reader.read(&buffer))
            return Weak(reader.errorString());
        Opened opened;
        opened.as = Opened::As::Picture;
        opened.icc = buffer.colorSpace().iccProfile().toStdString();  // PNG's, TIFF's, ...
        // A buffer too large to keep for the next picture is handed over whole.
        opened.picture = buffer.sizeInBytes() > kKeptBufferBytes
                             ? ReducedToFit(std::exchange(buffer, QImage()), request.box)
                             : ReducedToFit(buffer, request.box);
        return opened;
    }

  private:
    // Qt's reason is told only when no reader before it had one.
    static Opened Weak(QString why) {
        Opened refused = Opened::Refuse(std::move(why));
        refused.weak = true;
        return refused;
    }

    ReaderTools tools_;
};

}  // namespace

std::unique_ptr<PictureReader> NewQtReader(ReaderTools& tools) {
    return std::make_unique<QtReader>(tools);
}

}  // namespace korvane::imaging
