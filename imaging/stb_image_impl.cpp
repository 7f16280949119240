// The Targa decoder of stb_image, compiled into the module rather than taken from the system's
// library: its allocations are zero-filled, so pixels that a truncated file does not supply come
// out black rather than as whatever the heap held before.
#include <cstdlib>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(pointer, size) std::realloc(pointer, size)
#define STBI_FREE(pointer) std::free(pointer)
#include <stb_image.h>
