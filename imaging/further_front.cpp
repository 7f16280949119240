#include <QByteArray>
#include <QColorSpace>
#include <mutex>

#include "imaging/further_formats.h"
#include "imaging/pixels.h"

namespace korvane::imaging {

namespace {

struct ScreenColours {
    std::mutex mutex;
    std::string icc;
    const FurtherFormats* told = nullptr;  // the library that has the profile
};

ScreenColours& Screen() {
    static ScreenColours screen;
    return screen;
}

// The library, with the screen's profile handed to it before its first conversion.
const FurtherFormats* Colours() {
    std::string why;
    const FurtherFormats* further = Further(why);
    if (further == nullptr)
        return nullptr;
    ScreenColours& screen = Screen();
    const std::lock_guard lock(screen.mutex);
    if (screen.told != further) {
        further->setTargetProfile(screen.icc);
        screen.told = further;
    }
    return further;
}

// A picture in sRGB (an embedded sRGB profile, as cameras write it) on a screen in sRGB: nothing to
// convert, and no library to load for it.
bool AlreadyInScreenColours(const std::string& icc) {
    {
        ScreenColours& screen = Screen();
        const std::lock_guard lock(screen.mutex);
        if (!screen.icc.empty())
            return false;
    }
    const QColorSpace space = QColorSpace::fromIccProfile(
        QByteArray::fromRawData(icc.data(), static_cast<qsizetype>(icc.size())));
    return space.isValid() && space == QColorSpace(QColorSpace::SRgb);
}

void ByTheUsualRule(QImage& image, bool inverted) {
    for (int y = 0; y < image.height(); ++y)
        CmykRowToRgb(image.scanLine(y), image.width(), inverted);
}

}  // namespace

void SetScreenColours(const std::string& icc) {
    ScreenColours& screen = Screen();
    const std::lock_guard lock(screen.mutex);
    screen.icc = icc;
    if (screen.told != nullptr)
        screen.told->setTargetProfile(icc);
}

void ToScreenColours(QImage& image, const std::string& icc) {
    if (icc.empty() || image.isNull() || AlreadyInScreenColours(icc))
        return;
    if (const FurtherFormats* further = Colours())
        further->convertToTarget(image, icc);
}

void CmykToScreen(QImage& image, const std::string& icc, bool inverted) {
    if (image.isNull() || image.depth() != 32)
        return;
    // Without a profile of its own CMYK comes by the usual rule, whose result is taken as sRGB.
    const FurtherFormats* further = icc.empty() ? nullptr : Colours();
    if (further != nullptr)
        further->cmykToTarget(image, icc, inverted);
    else
        ByTheUsualRule(image, inverted);
}

}  // namespace korvane::imaging
