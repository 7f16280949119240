#include "imaging/further_formats.h"
#include "imaging/readers/reader.h"

// JPEG XL through the further library (libjxl), the file read whole and decoded at once.
namespace korvane::imaging {

namespace {

class JxlReader final : public PictureReader {
  public:
    explicit JxlReader(ReaderTools& tools) : tools_(tools) {}

    Opened Open(const ReadRequest& request) override {
        QString why;
        const FurtherFormats* further = FurtherFor("JPEG XL", why);
        if (further == nullptr)
            return Opened::Refuse(why, true);
        Opened refusal;
        if (!ReadWhole(request, tools_, refusal))
            return refusal;
        return DecodeWhole(request, tools_, further->decodeJxl);
    }

  private:
    ReaderTools tools_;
};

}  // namespace

extern const ReaderKind kJxlFormat;
const ReaderKind kJxlFormat = {
    [](const QString&, const QByteArray& head) {
        return KindOf(reinterpret_cast<const unsigned char*>(head.constData()),
                      static_cast<std::size_t>(head.size())) == FileKind::Jxl;
    },
    [](ReaderTools& tools) -> std::unique_ptr<PictureReader> {
        return std::make_unique<JxlReader>(tools);
    },
    false, false};

}  // namespace korvane::imaging
