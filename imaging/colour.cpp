#include "imaging/colour.h"

#include <lcms2.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "imaging/c_handle.h"
#include "imaging/pixels.h"

namespace korvane::imaging {

namespace {

// Entries of the table that turns linear light back into 8-bit values: fine enough that its steps
// stay under half a level even near black, where the sRGB curve is steepest.
constexpr int kEncodeSteps = 8192;

using Profile = CHandle<void, cmsCloseProfile>;

Profile Open(const std::string& icc) {
    if (icc.empty())
        return Profile(cmsCreate_sRGBProfile());
    return Profile(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
}

// What the four bytes of a pixel hold on the way in.
enum class Samples {
    Rgb,           // B, G, R, A in memory (32-bit RGB); a grey profile reads the grey of G
    Cmyk,          // C, M, Y, K: 255 is full ink
    InvertedCmyk,  // C, M, Y, K as Adobe's encoders store them: 255 is no ink
};

// The conversion between two profiles, prepared once. Most profiles of photos and screens are
// matrix/curve profiles (sRGB, Display P3, Adobe RGB): their conversion is three curves, a 3 x 3
// matrix and three curves back, done here with tables; a grey profile is a table of its 256
// greys; any other goes through LittleCMS whole. CMYK comes out as 32-bit RGB: through its
// profile, or without a usable one by the usual rule (each colour is what its ink and the black
// leave of white), which takes the result as sRGB.
class Conversion {
  public:
    Conversion(const std::string& from, const std::string& to, Samples samples)
        : samples_(samples) {
        const Profile source = Open(from);
        const Profile target = Open(to);
        const cmsColorSpaceSignature space =
            source ? cmsGetColorSpace(source.get()) : cmsSigRgbData;
        if (samples != Samples::Rgb) {
            if (from.empty() || !source || !target || space != cmsSigCmykData ||
                cmsGetColorSpace(target.get()) != cmsSigRgbData) {
                return;  // no profile of CMYK colours: the usual rule
            }
            transform_ = cmsCreateTransform(
                source.get(), samples == Samples::InvertedCmyk ? TYPE_CMYK_8_REV : TYPE_CMYK_8,
                target.get(), TYPE_BGRA_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
            return;
        }
        if (!source || !target || cmsGetColorSpace(target.get()) != cmsSigRgbData ||
            (space != cmsSigRgbData && space != cmsSigGrayData)) {
            identity_ = true;  // nothing to convert from, or to: the picture stays as it is
            return;
        }
        if (space == cmsSigGrayData) {
            identity_ = !PrepareGrey(source.get(), target.get());
            return;
        }
        if (PrepareMatrix(source.get(), target.get()))
            return;
        transform_ = cmsCreateTransform(source.get(), TYPE_BGRA_8, target.get(), TYPE_BGRA_8,
                                        INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE | cmsFLAGS_COPY_ALPHA);
        identity_ = transform_ == nullptr;
    }
    ~Conversion() {
        if (transform_ != nullptr)
            cmsDeleteTransform(transform_);
    }
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    bool Identity() const { return identity_; }

    // Converts rows [first, last) of 32-bit pixels in place (stride: bytes from row to row).
    void Rows(unsigned char* bits, qsizetype stride, int width, int first, int last) const {
        if (samples_ != Samples::Rgb) {
            CmykRows(bits, stride, width, first, last);
            return;
        }
        for (int y = first; y < last; ++y) {
            unsigned char* row = bits + y * stride;
            if (transform_ != nullptr) {
                cmsDoTransform(transform_, row, row, static_cast<cmsUInt32Number>(width));
                continue;
            }
            auto* pixel = reinterpret_cast<std::uint32_t*>(row);  // 0xAARRGGBB each
            if (grey_) {
                for (int x = 0; x < width; ++x)
                    pixel[x] = (pixel[x] & 0xFF000000u) | greys_[(pixel[x] >> 8) & 0xFF];
                continue;
            }
            // Four at a time: four independent chains of look-ups for the processor to overlap.
            int x = 0;
            for (; x + 4 <= width; x += 4) {
                const std::uint32_t a = Convert(pixel[x]), b = Convert(pixel[x + 1]),
                                    c = Convert(pixel[x + 2]), d = Convert(pixel[x + 3]);
                pixel[x] = a;
                pixel[x + 1] = b;
                pixel[x + 2] = c;
                pixel[x + 3] = d;
            }
            for (; x < width; ++x)
                pixel[x] = Convert(pixel[x]);
        }
    }

  private:
    void CmykRows(unsigned char* bits, qsizetype stride, int width, int first, int last) const {
        std::vector<unsigned char> samples;
        for (int y = first; y < last; ++y) {
            unsigned char* row = bits + y * stride;
            if (transform_ != nullptr) {
                samples.assign(row, row + static_cast<std::size_t>(width) * 4);
                cmsDoTransform(transform_, samples.data(), row,
                               static_cast<cmsUInt32Number>(width));
                for (int x = 0; x < width; ++x)
                    row[4 * x + 3] = 0xFF;
                continue;
            }
            CmykRowToRgb(row, width, samples_ == Samples::InvertedCmyk);
        }
    }

    // A grey profile: each of its 256 greys as the target's RGB (0x00RRGGBB). False when the
    // greys come out as they went in.
    bool PrepareGrey(cmsHPROFILE source, cmsHPROFILE target) {
        const cmsHTRANSFORM greys = cmsCreateTransform(source, TYPE_GRAY_8, target, TYPE_BGRA_8,
                                                       INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
        if (greys == nullptr)
            return false;
        unsigned char in[256], out[256 * 4] = {};
        for (int v = 0; v < 256; ++v)
            in[v] = static_cast<unsigned char>(v);
        cmsDoTransform(greys, in, out, 256);
        cmsDeleteTransform(greys);
        bool same = true;
        for (int v = 0; v < 256; ++v) {
            const unsigned char* p = out + 4 * v;
            greys_[v] = std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
            same = same && p[0] == v && p[1] == v && p[2] == v;
        }
        grey_ = true;
        return !same;
    }

    // One pixel: the light each input channel adds to each output channel, in table steps,
    // summed, then brought back to 8 bits by the tables.
    std::uint32_t Convert(std::uint32_t p) const {
        const std::int16_t* r = steps_[0][(p >> 16) & 0xFF];
        const std::int16_t* g = steps_[1][(p >> 8) & 0xFF];
        const std::int16_t* b = steps_[2][p & 0xFF];
#if defined(__SSE2__) && defined(__x86_64__)
        __m128i sum =
            _mm_add_epi16(_mm_add_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r)),
                                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(g))),
                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
        sum = _mm_min_epi16(_mm_max_epi16(sum, _mm_setzero_si128()),
                            _mm_set1_epi16(kEncodeSteps - 1));
        const auto at = static_cast<std::uint64_t>(_mm_cvtsi128_si64(sum));
        const std::uint32_t at0 = at & 0xFFFF, at1 = (at >> 16) & 0xFFFF, at2 = (at >> 32) & 0xFFFF;
#else
        const auto step = [&](int c) {
            return static_cast<std::uint32_t>(std::clamp(r[c] + g[c] + b[c], 0, kEncodeSteps - 1));
        };
        const std::uint32_t at0 = step(0), at1 = step(1), at2 = step(2);
#endif
        return (p & 0xFF000000u) | std::uint32_t{encode_[0][at0]} << 16 |
               std::uint32_t{encode_[1][at1]} << 8 | encode_[2][at2];
    }

    static int Index(float linear) {
        return static_cast<int>(
            std::lround(std::clamp(linear * (kEncodeSteps - 1), 0.f, float{kEncodeSteps - 1})));
    }

    // The colorants of a matrix/curve profile as a matrix (columns red, green, blue), in the
    // connection space (D50, adapted as the profile gives them).
    static bool Colorants(cmsHPROFILE profile, double (&m)[3][3]) {
        const cmsTagSignature tags[] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                        cmsSigBlueColorantTag};
        for (int c = 0; c < 3; ++c) {
            const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[c]));
            if (xyz == nullptr)
                return false;
            m[0][c] = xyz->X;
            m[1][c] = xyz->Y;
            m[2][c] = xyz->Z;
        }
        return true;
    }

    static bool Invert(const double (&a)[3][3], double (&inverse)[3][3]) {
        const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        if (!std::isfinite(det) || std::abs(det) < 1e-9)
            return false;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                const int i1 = (j + 1) % 3, i2 = (j + 2) % 3;
                const int j1 = (i + 1) % 3, j2 = (i + 2) % 3;
                inverse[i][j] = (a[i1][j1] * a[i2][j2] - a[i1][j2] * a[i2][j1]) / det;
            }
        }
        return true;
    }

    bool PrepareMatrix(cmsHPROFILE source, cmsHPROFILE target) {
        if (!cmsIsMatrixShaper(source) || !cmsIsMatrixShaper(target))
            return false;
        double from[3][3] = {}, to[3][3] = {}, back[3][3] = {};
        if (!Colorants(source, from) || !Colorants(target, to) || !Invert(to, back))
            return false;
        const cmsTagSignature curves[] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
        for (int c = 0; c < 3; ++c) {
            const auto* in = static_cast<const cmsToneCurve*>(cmsReadTag(source, curves[c]));
            const auto* out = static_cast<const cmsToneCurve*>(cmsReadTag(target, curves[c]));
            if (in == nullptr || out == nullptr)
                return false;
            cmsToneCurve* reversed = cmsReverseToneCurve(out);
            if (reversed == nullptr)
                return false;
            for (int v = 0; v < 256; ++v)
                linear_[c][v] = cmsEvalToneCurveFloat(in, static_cast<float>(v) / 255.f);
            for (int i = 0; i < kEncodeSteps; ++i) {
                const float value = cmsEvalToneCurveFloat(
                    reversed, static_cast<float>(i) / static_cast<float>(kEncodeSteps - 1));
                encode_[c][i] = static_cast<unsigned char>(
                    std::clamp(std::lround(value * 255.f), long{0}, long{255}));
            }
            cmsFreeToneCurve(reversed);
        }
        bool identity = true;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                double sum = 0;
                for (int k = 0; k < 3; ++k)
                    sum += back[i][k] * from[k][j];
                identity = identity && std::abs(sum - (i == j ? 1.0 : 0.0)) < 2e-3;
                // Input channel j at value v adds this much to output channel i, in table steps.
                for (int v = 0; v < 256; ++v) {
                    steps_[j][v][i] = static_cast<std::int16_t>(
                        std::lround(sum * linear_[j][v] * (kEncodeSteps - 1)));
                }
            }
        }
        // The same colours on both sides (an sRGB photo on an sRGB screen): every value comes
        // back as it was, and the picture is left alone.
        for (int c = 0; c < 3 && identity; ++c) {
            for (int v = 0; v < 256 && identity; ++v)
                identity = encode_[c][Index(linear_[c][v])] == v;
        }
        identity_ = identity;
        return true;
    }

    Samples samples_ = Samples::Rgb;
    bool identity_ = false;
    bool grey_ = false;
    std::uint32_t greys_[256] = {};
    cmsHTRANSFORM transform_ = nullptr;
    float linear_[3][256] = {};
    // [input channel][value][output channel]: within 16 bits for any matrix of real profiles
    // (white is white: a row's weights sum to about 1).
    alignas(8) std::int16_t steps_[3][256][4] = {};
    unsigned char encode_[3][kEncodeSteps] = {};
};

struct Conversions {
    std::mutex mutex;
    std::string target;
    std::map<std::tuple<std::string, std::string, Samples>, std::shared_ptr<const Conversion>>
        prepared;
};

Conversions& Shared() {
    static Conversions conversions;
    return conversions;
}

std::shared_ptr<const Conversion> ConversionFrom(const std::string& icc, Samples samples) {
    Conversions& shared = Shared();
    const std::lock_guard lock(shared.mutex);
    auto key = std::make_tuple(icc, shared.target, samples);
    if (auto found = shared.prepared.find(key); found != shared.prepared.end())
        return found->second;
    if (shared.prepared.size() >= 32)
        shared.prepared.clear();  // a folder of many profiles: prepared again as they come
    auto made = std::make_shared<const Conversion>(icc, shared.target, samples);
    shared.prepared.emplace(std::move(key), made);
    return made;
}

// The conversion on every row of a 32-bit picture, in place. A screen-sized picture is split with
// the other core: the conversion is on the way of every picture shown.
void ConvertRows(const Conversion& conversion, QImage& image) {
    unsigned char* bits = image.bits();  // the picture's own pixels from here on
    const qsizetype stride = image.bytesPerLine();
    const int width = image.width(), rows = image.height();
    if (static_cast<qint64>(width) * rows < 500'000) {
        conversion.Rows(bits, stride, width, 0, rows);
        return;
    }
    std::thread other([&] { conversion.Rows(bits, stride, width, rows / 2, rows); });
    conversion.Rows(bits, stride, width, 0, rows / 2);
    other.join();
}

}  // namespace

void SetTargetProfile(const std::string& icc) {
    Conversions& shared = Shared();
    const std::lock_guard lock(shared.mutex);
    shared.target = icc;
}

void ConvertToTarget(QImage& image, const std::string& icc) {
    if (icc.empty() || image.isNull())
        return;
    const std::shared_ptr<const Conversion> conversion = ConversionFrom(icc, Samples::Rgb);
    if (conversion->Identity())
        return;
    // A reduced picture with alpha comes premultiplied: its colours are converted as they are.
    if (image.format() == QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_ARGB32);
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        return;
    ConvertRows(*conversion, image);
}

void CmykToTarget(QImage& image, const std::string& icc, bool inverted) {
    if (image.isNull() || image.depth() != 32)
        return;
    ConvertRows(*ConversionFrom(icc, inverted ? Samples::InvertedCmyk : Samples::Cmyk), image);
}

}  // namespace korvane::imaging
