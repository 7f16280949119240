/*
 * Turns a whole JPEG XL file held in memory into one 32-bit picture, plus an ICC profile when its
 * colours are neither plain sRGB nor grey. The libjxl decoder drives the work: each call to
 * process the input runs until the next event, and the loop answers that event before calling
 * again. The basic info comes first and fills info, which the later colour and buffer steps read.
 * Size limits and the caller's consent are therefore settled before any pixel memory is taken.
 */
#include <jxl/decode.h>
#include <jxl/resizable_parallel_runner.h>

#include <memory>

#include "imaging/c_handle.h"
#include "imaging/decoders.h"

namespace korvane::imaging {

namespace {

// The rendering intent is not compared, since it does not change what the pixel values mean. A
// grey encoding fails on the colour space, so the caller tests for grey separately.
bool IsSrgb(const JxlColorEncoding& e) {
    return e.color_space == JXL_COLOR_SPACE_RGB && e.white_point == JXL_WHITE_POINT_D65 &&
           e.primaries == JXL_PRIMARIES_SRGB && e.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

}  // namespace

// On false, why holds the reason, and out may already carry a profile or a partly filled image, so
// the caller must use out only after true.
bool DecodeJxl(const unsigned char* data, std::size_t size, std::uint64_t maxPixels,
               const Proceed& proceed, Decoded& out, std::string& why) {
    const CHandle<JxlDecoder, JxlDecoderDestroy> decoder(JxlDecoderCreate(nullptr));
    const CHandle<void, JxlResizableParallelRunnerDestroy> runner(
        JxlResizableParallelRunnerCreate(nullptr));
    if (!decoder || !runner) {
        why = "not enough memory for the picture";
        return false;
    }
    JxlDecoder* d = decoder.get();
    // The orientation of the codestream is applied by the decoder (the default), once.
    if (JxlDecoderSubscribeEvents(d, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING |
                                         JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetParallelRunner(d, JxlResizableParallelRunner, runner.get()) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(d, data, size) != JXL_DEC_SUCCESS) {
        why = "the JPEG XL decoder cannot start";
        return false;
    }
    // The file is handed over in one piece; closing the input tells the decoder that no bytes will
    // follow.
    JxlDecoderCloseInput(d);
    // Four channels of one byte each, R, G, B, A in memory; the final 0 asks for rows without
    // padding.
    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    JxlBasicInfo info{};
    for (;;) {
        switch (JxlDecoderProcessInput(d)) {
            case JXL_DEC_BASIC_INFO:
                if (JxlDecoderGetBasicInfo(d, &info) != JXL_DEC_SUCCESS) {
                    why = "the JPEG XL data is damaged";
                    return false;
                }
                if (info.xsize == 0 || info.ysize == 0) {
                    why = "the picture has no size";
                    return false;
                }
                // The product is taken in 64 bits: 70,000 x 70,000 is 4,900,000,000, which would
                // wrap in 32. A picture of exactly maxPixels passes.
                if (std::uint64_t{info.xsize} * info.ysize > maxPixels) {
                    why = "the picture is too large";
                    return false;
                }
                if (!proceed(QSize(static_cast<int>(info.xsize), static_cast<int>(info.ysize)))) {
                    why = "the decoding was cancelled";
                    return false;
                }
                // The thread count depends on the picture's size, so it can be set only now,
                // before the pixels are decoded.
                JxlResizableParallelRunnerSetThreads(
                    runner.get(), JxlResizableParallelRunnerSuggestThreads(info.xsize, info.ysize));
                break;
            case JXL_DEC_COLOR_ENCODING: {
                // Pictures coded in the decoder's own colours come as sRGB; others keep their
                // profile, which the caller converts.
                JxlColorEncoding srgb{};
                srgb.color_space =
                    info.num_color_channels == 1 ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
                srgb.white_point = JXL_WHITE_POINT_D65;
                srgb.primaries = JXL_PRIMARIES_SRGB;
                srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
                srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
                JxlDecoderSetPreferredColorProfile(d, &srgb);
                JxlColorEncoding encoding{};
                // The target profile describes the pixels as delivered, so it is asked for after
                // the preference above is set.
                if (JxlDecoderGetColorAsEncodedProfile(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                                       &encoding) == JXL_DEC_SUCCESS &&
                    (IsSrgb(encoding) || encoding.color_space == JXL_COLOR_SPACE_GRAY)) {
                    // Leaves the switch only; the loop goes on, with out.icc untouched.
                    break;
                }
                std::size_t iccSize = 0;
                if (JxlDecoderGetICCProfileSize(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                                &iccSize) == JXL_DEC_SUCCESS &&
                    iccSize > 0) {
                    out.icc.resize(iccSize);
                    if (JxlDecoderGetColorAsICCProfile(
                            d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                            reinterpret_cast<std::uint8_t*>(out.icc.data()),
                            iccSize) != JXL_DEC_SUCCESS) {
                        // A profile that cannot be read is dropped instead of failing the picture,
                        // so no half-filled bytes reach the caller.
                        out.icc.clear();
                    }
                }
                break;
            }
            case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
                std::size_t bytes = 0;
                if (JxlDecoderImageOutBufferSize(d, &format, &bytes) != JXL_DEC_SUCCESS) {
                    why = "the JPEG XL data is damaged";
                    return false;
                }
                out.image = NewPicture(static_cast<int>(info.xsize), static_cast<int>(info.ysize),
                                       info.alpha_bits > 0);
                if (out.image.isNull()) {
                    why = "not enough memory for the picture";
                    return false;
                }
                // The decoder writes straight into the image, so both must agree on the layout:
                // 100 x 50 pixels take 100 * 4 * 50 = 20,000 bytes on either side.
                if (static_cast<std::size_t>(out.image.sizeInBytes()) != bytes ||
                    JxlDecoderSetImageOutBuffer(d, &format, out.image.bits(), bytes) !=
                        JXL_DEC_SUCCESS) {
                    why = "the JPEG XL data is damaged";
                    return false;
                }
                break;
            }
            case JXL_DEC_FULL_IMAGE:
                RgbaToArgb(out.image);  // the first frame of an animation is enough
                return true;
            case JXL_DEC_NEED_MORE_INPUT:
                // All the input was given at the start, so there is nothing to add and going round
                // again would not help.
                why = "the file ends before the picture does";
                return false;
            // Success here means the stream ended without a full image having been returned, so it
            // counts as a failure too.
            case JXL_DEC_SUCCESS:
            case JXL_DEC_ERROR:
            default:
                why = "the JPEG XL data is damaged";
                return false;
        }
    }
}

}  // namespace korvane::imaging
