#include <QFileInfo>

#include "imaging/pixels.h"
#include "imaging/readers/reader.h"
#include "imaging/targa.h"

// Targa carries no signature (Qt's readers even take some Targa files for icons), and Qt's own
// Targa reader refuses files without the optional footer, which most lack: files of the Targa
// family's names go to a reader that takes them, and only then to the others.
namespace korvane::imaging {

namespace {

class TargaReader final : public PictureReader {
  public:
    explicit TargaReader(ReaderTools& tools) : budget_(tools.budget) {}

    Opened Open(const ReadRequest& request) override {
        const QByteArray& head = request.head;
        if (head.size() >= 18) {
            const auto at = [&head](int i) { return static_cast<unsigned char>(head[i]); };
            budget_.Claim(PixelBytes(QSize(at(12) | at(13) << 8, at(14) | at(15) << 8)));
        }
        std::string why;
        QImage image = ReadTarga(request.native, why, kMaxPixels);
        if (image.isNull())
            return Opened::Refuse(why);
        Opened opened;
        opened.as = Opened::As::Picture;
        opened.picture = ReducedToFit(std::move(image), request.box);
        return opened;
    }

  private:
    DecodeBudget& budget_;
};

}  // namespace

extern const ReaderKind kTargaFormat;
const ReaderKind kTargaFormat = {[](const QString& path, const QByteArray&) {
                                     const QString suffix = QFileInfo(path).suffix().toLower();
                                     return suffix == "tga" || suffix == "bpx" || suffix == "vda" ||
                                            suffix == "icb";
                                 },
                                 [](ReaderTools& tools) -> std::unique_ptr<PictureReader> {
                                     return std::make_unique<TargaReader>(tools);
                                 },
                                 true, true};

}  // namespace korvane::imaging
