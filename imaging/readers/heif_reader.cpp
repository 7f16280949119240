#include "imaging/further_formats.h"
#include "imaging/readers/reader.h"

// HEIF and AVIF through the further library, the file read whole and decoded at once: AVIF by
// libavif, other HEIF files (HEIC) by libheif.
namespace korvane::imaging {

namespace {

class HeifReader final : public PictureReader {
  public:
    explicit HeifReader(ReaderTools& tools) : tools_(tools) {}

    Opened Open(const ReadRequest& request) override {
        QString why;
        const FurtherFormats* further = FurtherFor("HEIF or AVIF", why);
        if (further == nullptr)
            return Opened::Refuse(why, true);
        Opened refusal;
        if (!ReadWhole(request, tools_, refusal))
            return refusal;
        const bool avif = further->isAvif(tools_.bytes.data(), tools_.bytes.size());
        return DecodeWhole(request, tools_, avif ? further->decodeAvif : further->decodeHeif);
    }

  private:
    ReaderTools tools_;
};

}  // namespace

extern const ReaderKind kHeifFormat;
const ReaderKind kHeifFormat = {
    [](const QString&, const QByteArray& head) {
        return KindOf(reinterpret_cast<const unsigned char*>(head.constData()),
                      static_cast<std::size_t>(head.size())) == FileKind::Heif;
    },
    [](ReaderTools& tools) -> std::unique_ptr<PictureReader> {
        return std::make_unique<HeifReader>(tools);
    },
    false, false};

}  // namespace korvane::imaging
