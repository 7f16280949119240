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
        Opened refusal;
        const FurtherFormats* further = ReadForFurther("HEIF or AVIF", request, tools_, refusal);
        if (further == nullptr)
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
    [](const QString&, const QByteArray& head) { return HeadIs(head, FileKind::Heif); },
    MakeReader<HeifReader>, false, false};

}  // namespace korvane::imaging
