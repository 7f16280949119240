// HEVC for libheif, decoded by libde265 on worker threads. The decoder libheif brings decodes a
// picture on one thread; a photo that is one HEVC frame (not a grid of tiles, which libheif
// decodes side by side itself) then takes a second and more at 12 megapixels. Encoders write
// such frames with wavefronts (a row of blocks may start once two blocks of the row above are
// done), which libde265 decodes on several threads when it has them.
#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

#include "imaging/decoders.h"

namespace korvane::imaging {

namespace {

struct HevcDecoder {
    de265_decoder_context* context = nullptr;
    std::size_t pushed = 0;  // bytes of coded data
};

// A frame coded in more than this is a whole photo; less, a tile of a grid, which libheif decodes
// side by side with the others already (threads of each tile's own would only crowd them).
constexpr std::size_t kThreadedFrameBytes = 512 * 1024;

heif_error Error(heif_error_code code, const char* message) {
    return {code, heif_suberror_Unspecified, message};
}

const char* PluginName() {
    return "libde265 on worker threads";
}

int Supports(heif_compression_format format) {
    // Above the priority of the decoder libheif brings (100): this one is taken for HEVC.
    return format == heif_compression_HEVC ? 120 : 0;
}

heif_error NewDecoder(void** decoder) {
    auto* made = new (std::nothrow) HevcDecoder;
    if (made == nullptr)
        return Error(heif_error_Memory_allocation_error, "not enough memory for the decoder");
    made->context = de265_new_decoder();
    if (made->context == nullptr) {
        delete made;
        return Error(heif_error_Memory_allocation_error, "not enough memory for the decoder");
    }
    *decoder = made;
    return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

void FreeDecoder(void* decoder) {
    auto* hevc = static_cast<HevcDecoder*>(decoder);
    de265_free_decoder(hevc->context);
    delete hevc;
}

// libheif hands over the parameter sets and the picture as NAL units, each after its length in
// four bytes (big-endian).
heif_error PushData(void* decoder, const void* data, std::size_t size) {
    auto* hevc = static_cast<HevcDecoder*>(decoder);
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t at = 0;
    while (at + 4 <= size) {
        const std::size_t length = std::size_t{bytes[at]} << 24 | std::size_t{bytes[at + 1]} << 16 |
                                   std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
        at += 4;
        if (length > size - at || length > 0x7FFFFFFF)
            return Error(heif_error_Decoder_plugin_error, "a NAL unit runs past the data");
        if (!de265_isOK(
                de265_push_NAL(hevc->context, bytes + at, static_cast<int>(length), 0, nullptr))) {
            return Error(heif_error_Decoder_plugin_error, "the HEVC data is damaged");
        }
        at += length;
    }
    hevc->pushed += size;
    return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

heif_error Decode(void* decoder, heif_image** out) {
    auto* hevc = static_cast<HevcDecoder*>(decoder);
    // The workers start before the first decoding step, as libde265 wants them.
    const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    if (threads > 1 && hevc->pushed > kThreadedFrameBytes)
        de265_start_worker_threads(hevc->context, threads);
    de265_flush_data(hevc->context);
    // Decoded until the picture is out: the worker threads may ask to be called again many times.
    for (int round = 0;; ++round) {
        if (round == 1'000'000)
            return Error(heif_error_Decoder_plugin_error, "the HEVC decoder does not finish");
        int more = 0;
        const de265_error error = de265_decode(hevc->context, &more);
        if (de265_peek_next_picture(hevc->context) != nullptr || more == 0)
            break;
        if (!de265_isOK(error) && error != DE265_ERROR_WAITING_FOR_INPUT_DATA &&
            error != DE265_ERROR_IMAGE_BUFFER_FULL) {
            return Error(heif_error_Decoder_plugin_error, "the HEVC data is damaged");
        }
    }
    const de265_image* picture = de265_get_next_picture(hevc->context);
    if (picture == nullptr)
        return Error(heif_error_Decoder_plugin_error, "the HEVC data holds no picture");

    const de265_chroma chroma = de265_get_chroma_format(picture);
    const bool mono = chroma == de265_chroma_mono;
    const heif_chroma heifChroma = mono                         ? heif_chroma_monochrome
                                   : chroma == de265_chroma_420 ? heif_chroma_420
                                   : chroma == de265_chroma_422 ? heif_chroma_422
                                                                : heif_chroma_444;
    const int width = de265_get_image_width(picture, 0);
    const int height = de265_get_image_height(picture, 0);
    heif_image* image = nullptr;
    if (heif_image_create(width, height, mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
                          heifChroma, &image)
            .code != heif_error_Ok) {
        return Error(heif_error_Memory_allocation_error, "not enough memory for the picture");
    }
    const heif_channel channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int c = 0; c < (mono ? 1 : 3); ++c) {
        const int w = de265_get_image_width(picture, c);
        const int h = de265_get_image_height(picture, c);
        const int bits = de265_get_bits_per_pixel(picture, c);
        int fromStride = 0, toStride = 0;
        const std::uint8_t* from = de265_get_image_plane(picture, c, &fromStride);
        if (from == nullptr || w <= 0 || h <= 0 || bits < 1 || bits > 16 ||
            heif_image_add_plane(image, channels[c], w, h, bits).code != heif_error_Ok) {
            heif_image_release(image);
            return Error(heif_error_Decoder_plugin_error, "the HEVC picture cannot be read");
        }
        std::uint8_t* to = heif_image_get_plane(image, channels[c], &toStride);
        const std::size_t rowBytes = static_cast<std::size_t>(w) * (bits > 8 ? 2 : 1);
        for (int y = 0; y < h; ++y) {
            std::memcpy(to + static_cast<std::ptrdiff_t>(y) * toStride,
                        from + static_cast<std::ptrdiff_t>(y) * fromStride, rowBytes);
        }
    }
    *out = image;
    return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

void SetStrict(void*, int) {}

const heif_decoder_plugin kPlugin = {
    2,           PluginName, nullptr, nullptr,   Supports, NewDecoder,
    FreeDecoder, PushData,   Decode,  SetStrict, nullptr,
};

}  // namespace

void RegisterHevcDecoder() {
    heif_register_decoder_plugin(&kPlugin);
}

}  // namespace korvane::imaging
