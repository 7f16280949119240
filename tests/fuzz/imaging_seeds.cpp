// Writes the hostile corpus, and a few sound pictures, as seeds of the imaging fuzz target: one
// file each, its first byte the extension's number.
//   imaging_seeds DIR
#include <QGuiApplication>
#include <cstdio>
#include <fstream>
#include <string>

#include "support/hostile_corpus.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: imaging_seeds DIR\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const auto files = korvane::testing::SeedFiles();
    const std::string extensions[] = {"jpg",  "png",  "gif",  "bmp", "tga",
                                      "webp", "heic", "avif", "jxl", "tif"};
    int n = 0;
    for (const auto& file : files) {
        std::string extension = file.name.substr(file.name.rfind('.') + 1);
        for (auto& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::uint8_t selector = 0;
        for (std::uint8_t i = 0; i < std::size(extensions); ++i) {
            if (extensions[i] == extension)
                selector = i;
        }
        std::ofstream out(std::string(argv[1]) + "/seed-" + std::to_string(n++), std::ios::binary);
        out.put(static_cast<char>(selector));
        out.write(reinterpret_cast<const char*>(file.bytes.data()),
                  static_cast<std::streamsize>(file.bytes.size()));
    }
    return 0;
}
