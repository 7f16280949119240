#pragma once

#include <QImage>
#include <atomic>
#include <cstdint>
#include <string>

// The imaging component: decodes picture files and does the pixel work the viewer needs, one bitmap
// at a time. It is built as a loadable module; the program makes its one object through the
// module's exported factory (kGflAxFactory).
namespace korvane::imaging {

using HResult = std::int32_t;
inline constexpr HResult S_OK = 0;
inline constexpr HResult E_NOTIMPL = static_cast<HResult>(0x80004001u);
inline constexpr HResult E_FAIL = static_cast<HResult>(0x80004005u);
inline constexpr HResult E_INVALIDARG = static_cast<HResult>(0x80070057u);

// Every operation answers a result code and, for a failure, a description a user can read.
struct Result {
    HResult code = S_OK;
    std::string description;
    bool ok() const { return code == S_OK; }
};

// What BitmapType answers.
enum AX_Type : std::int32_t { AX_Binary = 1, AX_Grey = 2, AX_Colors = 3, AX_TrueColors = 4 };
// ChangeColorDepth's arguments the viewer uses: to true colour, adaptive dither, colour palette.
inline constexpr std::int32_t Ax_ToTrueColors = 0;
inline constexpr std::int32_t AX_Adaptive = 4;
inline constexpr std::int32_t Ax_ToColors = 0;

class IGflAx {
  public:
    virtual ~IGflAx() = default;

    virtual Result SetPluginsPathname(const std::string& value) = 0;
    // The full picture; the path is taken up to its first NUL.
    virtual Result LoadBitmap(const std::string& path) = 0;
    // The picture reduced to fit width x height with its aspect ratio kept (never enlarged),
    // decoded at reduced size where the format allows.
    virtual Result LoadThumbnail(const std::string& path, std::int32_t width,
                                 std::int32_t height) = 0;
    virtual std::int32_t Width() const = 0;
    virtual std::int32_t Height() const = 0;
    // Resampled to exactly width x height.
    virtual Result Resize(std::int32_t width, std::int32_t height) = 0;
    virtual Result Crop(std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height) = 0;
    virtual std::int32_t BitmapType() const = 0;
    virtual Result ChangeColorDepth(std::int32_t mode, std::int32_t dither,
                                    std::int32_t palette) = 0;
    virtual Result Sharpen(std::int32_t strength) = 0;
    // A picture that stays valid after FreeBitmap.
    virtual Result GetPicture(QImage& picture) const = 0;
    virtual Result SetPicture(const QImage& picture) = 0;
    virtual Result FreeBitmap() = 0;

    // The object looks at *cancel (set from another thread) while it decodes: once it is true,
    // the load under way ends and fails ("cancelled") as soon as the decoder lets it (a JPEG
    // between two steps of a pass; other formats once their reader is done). nullptr: never.
    // The flag must outlive its use here.
    virtual void SetCancel(const std::atomic<bool>* /*cancel*/) {}

    // The ICC profile of the screen (empty: sRGB). A picture that carries a profile of its own
    // comes out of GetPicture in the screen's colours; one without is taken as sRGB. Holds for
    // every object of the module.
    virtual void SetScreenProfile(const std::string& /*icc*/) {}
};

// The module's one export: makes a new object, or nullptr.
using GflAxFactory = IGflAx* (*)();
inline constexpr const char* kGflAxFactory = "KorvaneCreateGflAx";

}  // namespace korvane::imaging

// Marks the factory as the module's export. On Windows an explicit export also keeps everything
// else out of the export table (the module carries a static Qt of its own there).
#ifdef _WIN32
#define KORVANE_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define KORVANE_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif
