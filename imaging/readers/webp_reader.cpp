#include "imaging/further_formats.h"
#include "imaging/readers/reader.h"

// WebP through the further library: the file read whole and its header at once; the pixels decoded
// at exactly the size they are wanted at, which libwebp does as it decodes.
namespace korvane::imaging {

namespace {

class WebpReader final : public PictureReader {
  public:
    explicit WebpReader(ReaderTools& tools) : tools_(tools) {}

    Opened Open(const ReadRequest& request) override {
        Opened opened;
        further_ = ReadForFurther("WebP", request, tools_, opened);
        if (further_ == nullptr)
            return opened;
        std::string reason;
        if (!further_->readWebpHeader(tools_.bytes.data(), tools_.bytes.size(), header_, reason))
            return Opened::Refuse(reason, true);
        opened.as = Opened::As::Header;
        opened.stored = header_.stored;
        opened.turn = header_.turn;
        opened.icc = header_.icc;
        return opened;
    }

    bool Decode(QSize atLeast, QImage& into, std::string& why) override {
        if (!atLeast.isValid())
            tools_.budget.Claim(PixelBytes(header_.stored));
        return further_->decodeWebp(tools_.bytes.data(), tools_.bytes.size(), header_, atLeast,
                                    into, why);
    }

  private:
    ReaderTools tools_;
    const FurtherFormats* further_ = nullptr;
    WebpHeader header_;
};

}  // namespace

extern const ReaderKind kWebpFormat;
const ReaderKind kWebpFormat = {
    [](const QString&, const QByteArray& head) { return HeadIs(head, FileKind::WebP); },
    MakeReader<WebpReader>, false, false};

}  // namespace korvane::imaging
