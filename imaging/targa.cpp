#include "imaging/targa.h"

#include <stb_image.h>

#include <cstdint>
#include <cstring>

namespace korvane::imaging {

QImage ReadTarga(const std::string& path, std::string& why, std::uint64_t maxBytes) {
    int width = 0, height = 0, channels = 0;
    // Look at the size first: the decoder would otherwise try to allocate whatever the header says.
    if (!stbi_info(path.c_str(), &width, &height, &channels)) {
        const char* reason = stbi_failure_reason();
        why = reason ? reason : "unreadable";
        return {};
    }
    if (std::uint64_t{static_cast<unsigned>(width)} * static_cast<unsigned>(height) * 4 >
        maxBytes) {
        why = "the picture is too large";
        return {};
    }
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (pixels == nullptr) {
        const char* reason = stbi_failure_reason();
        why = reason ? reason : "unreadable";
        return {};
    }
    QImage image(width, height, QImage::Format_RGBA8888);
    if (!image.isNull()) {
        for (int y = 0; y < height; ++y) {
            std::memcpy(image.scanLine(y),
                        pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4,
                        static_cast<std::size_t>(width) * 4);
        }
    } else {
        why = "not enough memory";
    }
    stbi_image_free(pixels);
    return image;
}

}  // namespace korvane::imaging
