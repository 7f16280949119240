#include "imaging/further_formats.h"
#include "imaging/readers/reader.h"

// JPEG XL through the further library (libjxl), the file read whole and decoded at once.
namespace korvane::imaging {

namespace {

class JxlReader final : public PictureReader {
  public:
    explicit JxlReader(ReaderTools& tools) : tools_(tools) {}

    Opened Open(const ReadRequest& request) override {
        Opened refusal;
        const FurtherFormats* further = ReadForFurther("JPEG XL", request, tools_, refusal);
        if (further == nullptr)
            return refusal;
        return DecodeWhole(request, tools_, further->decodeJxl);
    }

  private:
    ReaderTools tools_;
};

}  // namespace

extern const ReaderKind kJxlFormat;
const ReaderKind kJxlFormat = {
    [](const QString&, const QByteArray& head) { return HeadIs(head, FileKind::Jxl); },
    MakeReader<JxlReader>, false, false};

}  // namespace korvane::imaging
