// libFuzzer target for the imaging module's load path: the first byte picks the file's extension
// (the module looks at it for the Targa family), the rest is the file. Every load is followed by
// the steps of a display, in both the full and the thumbnail form. Any outcome is fine but a crash,
// a sanitizer report or an exception.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imaging/gfl_ax.h"

extern "C" korvane::imaging::IGflAx* KorvaneCreateGflAx();

namespace {

constexpr const char* kExtensions[] = {"jpg",  "png",  "gif",  "bmp", "tga",
                                       "webp", "heic", "avif", "jxl", "tif"};

korvane::imaging::IGflAx& Component() {
    static korvane::imaging::IGflAx* gfl = KorvaneCreateGflAx();
    return *gfl;
}

void Display(korvane::imaging::IGflAx& gfl) {
    using namespace korvane::imaging;
    if (gfl.Resize(48, 32).ok() &&
        gfl.ChangeColorDepth(Ax_ToTrueColors, AX_Adaptive, Ax_ToColors).ok() &&
        gfl.Sharpen(30).ok()) {
        QImage picture;
        gfl.GetPicture(picture);
    }
    gfl.FreeBitmap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp != nullptr ? tmp : "/tmp") + "/korvane-fuzz-" +
                             std::to_string(::getpid()) + "." +
                             kExtensions[data[0] % std::size(kExtensions)];
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, file);
        std::fclose(file);
    }
    korvane::imaging::IGflAx& gfl = Component();
    if (gfl.LoadBitmap(path).ok())
        Display(gfl);
    if (gfl.LoadThumbnail(path, 40, 30).ok())
        Display(gfl);
    std::remove(path.c_str());
    return 0;
}
