#include <libheif/heif.h>

#include <memory>

#include "imaging/c_handle.h"
#include "imaging/decoders.h"

namespace korvane::imaging {

namespace {

bool Failed(const heif_error& error, std::string& why) {
    if (error.code == heif_error_Ok)
        return false;
    why = error.message != nullptr && *error.message != '\0' ? error.message
                                                             : "the HEIF data is damaged";
    return true;
}

}  // namespace

bool DecodeHeif(const unsigned char* data, std::size_t size, std::uint64_t maxPixels,
                const Proceed& proceed, Decoded& out, std::string& why) {
    static const bool initialised = [] {
        heif_init(nullptr);  // the decoders it was built with, once per process
        RegisterHevcDecoder();
        return true;
    }();
    (void)initialised;
    const CHandle<heif_context, heif_context_free> context(heif_context_alloc());
    if (!context) {
        why = "not enough memory for the picture";
        return false;
    }
    if (Failed(heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr), why))
        return false;
    heif_image_handle* primary = nullptr;
    if (Failed(heif_context_get_primary_image_handle(context.get(), &primary), why))
        return false;
    const CHandle<heif_image_handle, heif_image_handle_release> handle(primary);
    // The size as shown and as coded (a grid's tiles put together): either over the budget, and
    // nothing is decoded.
    const int width = heif_image_handle_get_width(primary);
    const int height = heif_image_handle_get_height(primary);
    const int codedWidth = heif_image_handle_get_ispe_width(primary);
    const int codedHeight = heif_image_handle_get_ispe_height(primary);
    if (width <= 0 || height <= 0) {
        why = "the picture has no size";
        return false;
    }
    if (std::uint64_t{static_cast<unsigned>(width)} * static_cast<unsigned>(height) > maxPixels ||
        std::uint64_t{static_cast<unsigned>(std::max(codedWidth, 0))} *
                static_cast<unsigned>(std::max(codedHeight, 0)) >
            maxPixels) {
        why = "the picture is too large";
        return false;
    }
    if (!proceed(QSize(width, height))) {
        why = "the decoding was cancelled";
        return false;
    }
    const bool alpha = heif_image_handle_has_alpha_channel(primary) != 0;
    const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(primary);
    if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
        out.icc.resize(heif_image_handle_get_raw_color_profile_size(primary));
        if (out.icc.empty() ||
            heif_image_handle_get_raw_color_profile(primary, out.icc.data()).code != heif_error_Ok)
            out.icc.clear();
    }
    const CHandle<heif_decoding_options, heif_decoding_options_free> options(
        heif_decoding_options_alloc());
    if (!options) {
        why = "not enough memory for the picture";
        return false;
    }
    options->convert_hdr_to_8bit = 1;  // 10- and 12-bit pictures come as 8 bits
    // The turn the file defines (irot, imir) is applied here, and only here: an EXIF orientation
    // in the same file describes the picture before it and is left alone.
    options->ignore_transformations = 0;
    heif_image* decoded = nullptr;
    if (Failed(heif_decode_image(primary, &decoded, heif_colorspace_RGB,
                                 heif_chroma_interleaved_RGBA, options.get()),
               why)) {
        return false;
    }
    CHandle<heif_image, heif_image_release> image(decoded);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(decoded, heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(decoded, heif_channel_interleaved);
    const int h = heif_image_get_height(decoded, heif_channel_interleaved);
    if (plane == nullptr || w <= 0 || h <= 0 || stride < 4 * w || stride % 4 != 0 ||
        heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved) != 8 ||
        std::uint64_t{static_cast<unsigned>(w)} * static_cast<unsigned>(h) > maxPixels) {
        why = "the HEIF data is damaged";
        return false;
    }
    // The decoder's own pixels become the picture, turned into 32-bit RGB where they are: no
    // second picture of the full size to allocate and fill.
    heif_image* owner = image.release();
    out.image = QImage(
        plane, w, h, stride, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32,
        [](void* pixels) { heif_image_release(static_cast<heif_image*>(pixels)); }, owner);
    if (out.image.isNull()) {
        heif_image_release(owner);
        why = "not enough memory for the picture";
        return false;
    }
    RgbaToArgb(out.image);
    return true;
}

}  // namespace korvane::imaging
