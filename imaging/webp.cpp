/*
 * Reads a WebP held whole in memory through libwebp, first its header, then its pixels.
 * ReadWebpHeader fills a WebpHeader, and DecodeWebp must be given that header with the same bytes,
 * as it takes the full size, the alpha and the choice between still and animated decoding from it.
 * The profile and the turn are only reported: the pixels come out as stored. Failures return false
 * with the reason in why.
 */
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "imaging/c_handle.h"
#include "imaging/decoders.h"

namespace korvane::imaging {

namespace {

// A copy of the first chunk of that name, because the iterator's bytes are not to be used once it
// is released; empty when there is none.
std::string Chunk(WebPDemuxer* demux, const char* fourcc) {
    std::string bytes;
    WebPChunkIterator chunk{};
    if (WebPDemuxGetChunk(demux, fourcc, 1, &chunk)) {
        bytes.assign(reinterpret_cast<const char*>(chunk.chunk.bytes), chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    return bytes;
}

}  // namespace

bool ReadWebpHeader(const unsigned char* data, std::size_t size, WebpHeader& header,
                    std::string& why) {
    // Everything is read anew: a profile or a turn of the last WebP must not stay with this one.
    header = WebpHeader{};
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) {
        why = "the WebP data is damaged";
        return false;
    }
    header.alpha = features.has_alpha != 0;
    header.animated = features.has_animation != 0;
    header.stored = QSize(features.width, features.height);
    const WebPData whole{data, size};
    const CHandle<WebPDemuxer, WebPDemuxDelete> demux(WebPDemux(&whole));
    // WebPDemux gives nothing for an incomplete file: the header then keeps the size
    // WebPGetFeatures found, with no profile and no turn, and the decoding is left to refuse the
    // file.
    if (demux) {
        // An animation is as large as its canvas.
        header.stored = QSize(static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH)),
                              static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT)));
        const std::uint32_t flags = WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS);
        if (flags & ICCP_FLAG)
            header.icc = Chunk(demux.get(), "ICCP");
        if (flags & EXIF_FLAG) {
            const std::string exif = Chunk(demux.get(), "EXIF");
            header.turn =
                ExifTurn(reinterpret_cast<const unsigned char*>(exif.data()), exif.size());
        }
    }
    if (header.stored.width() <= 0 || header.stored.height() <= 0) {
        why = "the picture has no size";
        return false;
    }
    return true;
}

// Only a still picture heeds scaled: an animation comes out at its canvas size, so out's own size
// is the one to go by.
bool DecodeWebp(const unsigned char* data, std::size_t size, const WebpHeader& header, QSize scaled,
                QImage& out, std::string& why) {
    if (header.animated) {
        // The first frame on the canvas, as the animation begins.
        WebPAnimDecoderOptions options{};
        WebPAnimDecoderOptionsInit(&options);
        options.color_mode = MODE_BGRA;
        options.use_threads = 0;
        const WebPData whole{data, size};
        const CHandle<WebPAnimDecoder, WebPAnimDecoderDelete> animation(
            WebPAnimDecoderNew(&whole, &options));
        WebPAnimInfo info{};
        std::uint8_t* frame = nullptr;
        int timestamp = 0;
        if (!animation || !WebPAnimDecoderGetInfo(animation.get(), &info) ||
            !WebPAnimDecoderGetNext(animation.get(), &frame, &timestamp)) {
            why = "the WebP data is damaged";
            return false;
        }
        out = NewPicture(static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height),
                         true);
        if (out.isNull()) {
            why = "not enough memory for the picture";
            return false;
        }
        // The frame belongs to the animation decoder and goes with it on return, so it is copied.
        std::memcpy(out.bits(), frame, static_cast<std::size_t>(out.sizeInBytes()));
        return true;
    }
    WebPDecoderConfig config{};
    if (!WebPInitDecoderConfig(&config)) {
        why = "the WebP decoder cannot start";
        return false;
    }
    QSize target = header.stored;
    // Both sides must be strictly smaller. For a stored 4000 x 3000, 1000 x 750 is decoded
    // reduced, while 1000 x 3000 or an invalid size gives the full picture.
    if (scaled.isValid() && scaled.width() < target.width() && scaled.height() < target.height()) {
        config.options.use_scaling = 1;  // the decoder's own reduction, as it decodes
        config.options.scaled_width = scaled.width();
        config.options.scaled_height = scaled.height();
        target = scaled;
    }
    out = NewPicture(target.width(), target.height(), header.alpha);
    if (out.isNull()) {
        why = "not enough memory for the picture";
        return false;
    }
    config.output.colorspace = MODE_BGRA;  // the bytes of 32-bit RGB
    // The decoder writes straight into out, so target must agree with the scaling options above:
    // libwebp refuses a buffer too small for its output.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = out.bits();
    config.output.u.RGBA.stride = static_cast<int>(out.bytesPerLine());
    config.output.u.RGBA.size = static_cast<std::size_t>(out.sizeInBytes());
    const VP8StatusCode status = WebPDecode(data, size, &config);
    // Frees only what libwebp allocated itself; out's pixels, being external, stay.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        // A failed decode may have written some rows already, so the partial picture is dropped.
        out = QImage();
        why = status == VP8_STATUS_NOT_ENOUGH_DATA ? "the file ends before the picture does"
                                                   : "the WebP data is damaged";
        return false;
    }
    return true;
}

}  // namespace korvane::imaging
