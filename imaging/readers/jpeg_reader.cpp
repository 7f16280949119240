#include <QImageReader>

#include "imaging/jpeg.h"
#include "imaging/readers/reader.h"

// JPEG straight through libjpeg-turbo: the header read at once, the pixels decoded at the smallest
// DCT scale that still covers the size they are wanted at. A file it cannot take goes to Qt's
// reader.
namespace korvane::imaging {

namespace {

class JpegPictureReader final : public PictureReader {
  public:
    explicit JpegPictureReader(ReaderTools& tools) : budget_(tools.budget) {}

    Opened Open(const ReadRequest& request) override {
        // Qt's reader knows the EXIF turn.
        request.device.seek(0);
        QImageReader exif(&request.device, "jpeg");
        exif.setAutoDetectImageFormat(false);
        exif.setDecideFormatFromContent(false);
        exif.setAutoTransform(true);
        if (!exif.canRead())
            return Opened::Refuse(QString());
        Opened opened;
        opened.turn = exif.transformation();
        std::string why;
        if (!jpeg_.Open(request.device, opened.stored, why))
            return Opened::Refuse(why);
        opened.as = Opened::As::Header;
        opened.icc = jpeg_.IccProfile();
        return opened;
    }

    bool Decode(QSize atLeast, QImage& into, std::string& why) override {
        budget_.Claim(jpeg_.DecodeBytes(jpeg_.ScaledSize(atLeast)));
        return jpeg_.Decode(atLeast, into, kMaxPixelBytes, why);
    }

    bool Affordable(QSize out, std::string& why) const override {
        return jpeg_.Affordable(out, kMaxPixelBytes, why);
    }

    void SetCancel(const std::atomic<bool>* cancel) override { jpeg_.SetCancel(cancel); }
    void Release() override { jpeg_.Release(); }

  private:
    DecodeBudget& budget_;
    mutable JpegReader jpeg_;
};

}  // namespace

extern const ReaderKind kJpegFormat;
const ReaderKind kJpegFormat = {
    [](const QString&, const QByteArray& head) { return head.startsWith("\xFF\xD8"); },
    MakeReader<JpegPictureReader>, true, false};

}  // namespace korvane::imaging
