#include "imaging/targa.h"

#include <stb_image.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace korvane::imaging {

QImage ReadTarga(const std::string& path, std::string& why, std::uint64_t maxPixels) {
    int width = 0, height = 0, channels = 0;
    // Look at the size first: the decoder would otherwise try to allocate whatever the header says.
    if (!stbi_info(path.c_str(), &width, &height, &channels)) {
        const char* reason = stbi_failure_reason();
        why = reason ? reason : "unreadable";
        return {};
    }
    if (std::uint64_t{static_cast<unsigned>(width)} * static_cast<unsigned>(height) > maxPixels) {
        why = "the picture is too large";
        return {};
    }
    // Decoded with the file's own channels, then widened to four in the same buffer (from the
    // end, so nothing is overwritten before it is read): asking the decoder for four channels
    // would hold its own result and the widened copy at once.
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 0);
    if (pixels == nullptr) {
        const char* reason = stbi_failure_reason();
        why = reason ? reason : "unreadable";
        return {};
    }
    const std::size_t count =
        std::size_t{static_cast<unsigned>(width)} * static_cast<unsigned>(height);
    if (channels < 1 || channels > 4) {
        stbi_image_free(pixels);
        why = "unreadable";
        return {};
    }
    if (channels != 4) {
        // A large block is remapped, not copied, when it grows.
        auto* wider = static_cast<stbi_uc*>(std::realloc(pixels, count * 4));
        if (wider == nullptr) {
            stbi_image_free(pixels);
            why = "not enough memory";
            return {};
        }
        pixels = wider;
        const auto from = static_cast<std::size_t>(channels);
        for (std::size_t i = count; i-- > 0;) {
            const stbi_uc* p = pixels + i * from;
            stbi_uc px[4];
            if (from <= 2) {
                px[0] = px[1] = px[2] = p[0];
                px[3] = from == 2 ? p[1] : 255;
            } else {
                px[0] = p[0];
                px[1] = p[1];
                px[2] = p[2];
                px[3] = 255;
            }
            std::memcpy(pixels + i * 4, px, 4);
        }
    }
    // Made 32-bit RGB (or premultiplied where the picture has alpha) in the same buffer: the rest
    // of the work takes it as it is, where an image in another format would be copied whole
    // first (an 800 MB picture twice over).
    bool opaque = true;
    for (std::size_t i = 0; i < count && opaque; ++i)
        opaque = pixels[i * 4 + 3] == 255;
    auto* argb = reinterpret_cast<std::uint32_t*>(pixels);
    for (std::size_t i = 0; i < count; ++i) {
        const stbi_uc* p = pixels + i * 4;
        std::uint32_t r = p[0], g = p[1], b = p[2];
        const std::uint32_t a = p[3];
        if (a != 255) {
            // As Qt premultiplies: x * a / 255, rounded.
            r = (r * a + 127) / 255;
            g = (g * a + 127) / 255;
            b = (b * a + 127) / 255;
        }
        argb[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
    QImage image(
        pixels, width, height, static_cast<qsizetype>(width) * 4,
        opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied,
        [](void* data) { stbi_image_free(data); }, pixels);
    if (image.isNull()) {
        stbi_image_free(pixels);
        why = "not enough memory";
    }
    return image;
}

}  // namespace korvane::imaging
