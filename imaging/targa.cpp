#include "imaging/targa.h"

#include <stb_image.h>

#include <cstdint>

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
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (pixels == nullptr) {
        const char* reason = stbi_failure_reason();
        why = reason ? reason : "unreadable";
        return {};
    }
    QImage image(
        pixels, width, height, static_cast<qsizetype>(width) * 4, QImage::Format_RGBA8888,
        [](void* data) { stbi_image_free(data); }, pixels);
    if (image.isNull()) {
        stbi_image_free(pixels);
        why = "not enough memory";
    }
    return image;
}

}  // namespace korvane::imaging
