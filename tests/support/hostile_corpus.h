#pragma once

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Files that pictures trees really hold and that no viewer should trust: empty, cut short, lying
// about their size in a few bytes. Used by the module's tests, its sanitizer run and as the fuzz
// target's seeds.
namespace korvane::testing {

struct HostileFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
    // What loading it must give: "" for a picture, "?" for a picture or a failure (what is missing
    // of a file cut short may be black), else the end of the failure's text (any failure: "*").
    std::string outcome;
};

inline std::vector<std::uint8_t> Encoded(const char* format, QSize size = QSize(64, 48)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return {data.begin(), data.end()};
}

// A progressive JPEG as an ordinary encoder writes it (ten scans or so): no hostile file at all.
inline std::vector<std::uint8_t> ProgressiveJpeg(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(90, 160, 40));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPG");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    return {data.begin(), data.end()};
}

inline std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes) {
    bytes.resize(bytes.size() / 2);
    return bytes;
}

inline void Put16(std::vector<std::uint8_t>& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A Targa header: uncompressed true colour of width x height, top row first.
inline std::vector<std::uint8_t> TargaHeader(unsigned width, unsigned height) {
    std::vector<std::uint8_t> b(18, 0);
    b[2] = 2;
    Put16(b, 12, width);
    Put16(b, 14, height);
    b[16] = 24;
    b[17] = 0x20;
    return b;
}

// The CRC of PNG chunks (and zlib's).
inline std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// A small PNG whose header claims width x height: a few hundred bytes that would ask for
// gigabytes.
inline std::vector<std::uint8_t> PngClaiming(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> png = Encoded("PNG", QSize(1, 1));
    const auto put = [&png](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            png[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    // IHDR: its type at 12, width and height at 16 and 20, its CRC over type and data at 29.
    put(16, width);
    put(20, height);
    put(29, Crc32(png.data() + 12, 17));
    return png;
}

// A JPEG put together marker by marker: a frame of width x height with 1, 3 or 4 components (4:
// CMYK, with Adobe's marker), one quantisation table and Huffman tables of a single code each, and
// `scans` scans of all components whose coded data (dataBytes zero bytes) says "no change" for as
// many blocks as it lasts; the decoder takes the rest for cut short. A progressive frame repeats
// its DC scan, which decoders take with a warning, each time with a pass over every block.
inline std::vector<std::uint8_t> CraftedJpeg(std::uint16_t width, std::uint16_t height,
                                             int components, bool progressive, int scans,
                                             int dataBytes = 8) {
    std::vector<std::uint8_t> b = {0xFF, 0xD8};
    const auto segment = [&b](std::uint8_t marker, std::vector<std::uint8_t> body) {
        const std::size_t length = body.size() + 2;
        b.insert(b.end(), {0xFF, marker, static_cast<std::uint8_t>(length >> 8),
                           static_cast<std::uint8_t>(length)});
        b.insert(b.end(), body.begin(), body.end());
    };
    if (components == 4)
        segment(0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0});  // transform 0: CMYK
    std::vector<std::uint8_t> table(65, 1);
    table[0] = 0;
    segment(0xDB, table);
    std::vector<std::uint8_t> frame = {8,
                                       static_cast<std::uint8_t>(height >> 8),
                                       static_cast<std::uint8_t>(height),
                                       static_cast<std::uint8_t>(width >> 8),
                                       static_cast<std::uint8_t>(width),
                                       static_cast<std::uint8_t>(components)};
    for (int c = 1; c <= components; ++c)
        frame.insert(frame.end(), {static_cast<std::uint8_t>(c), 0x11, 0});
    segment(progressive ? 0xC2 : 0xC0, frame);
    for (const int tableClass : {0x00, 0x10}) {  // DC, AC: one code "0" for symbol 0
        std::vector<std::uint8_t> huffman = {static_cast<std::uint8_t>(tableClass), 1};
        huffman.resize(17, 0);
        huffman.push_back(0);
        segment(0xC4, huffman);
    }
    for (int scan = 0; scan < scans; ++scan) {
        std::vector<std::uint8_t> header = {static_cast<std::uint8_t>(components)};
        for (int c = 1; c <= components; ++c)
            header.insert(header.end(), {static_cast<std::uint8_t>(c), 0x00});
        header.insert(header.end(), {0, static_cast<std::uint8_t>(progressive ? 0 : 63), 0});
        segment(0xDA, header);
        b.insert(b.end(), static_cast<std::size_t>(dataBytes), 0);
    }
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// A picture made by one of Debian's encoders: command has "IN" and "OUT" where the source PNG
// and the file it writes (named with extension) go. Empty when the encoder is missing or fails.
inline std::vector<std::uint8_t> EncodedBy(const std::string& command, const std::string& extension,
                                           QSize size) {
    const std::string base = QDir::tempPath().toStdString() + "/korvane-corpus-" +
                             std::to_string(QCoreApplication::applicationPid());
    const std::string in = base + ".png", out = base + "." + extension;
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    image.save(QString::fromStdString(in));
    std::string line = command;
    line.replace(line.find("IN"), 2, in);
    line.replace(line.find("OUT"), 3, out);
    std::vector<std::uint8_t> bytes;
    if (std::system((line + " >/dev/null 2>&1").c_str()) == 0) {
        QFile file(QString::fromStdString(out));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray all = file.readAll();
            bytes.assign(all.begin(), all.end());
        }
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    return bytes;
}

// Every 'ispe' (image spatial extents) box of an ISO media file, from the skip-th on, made to
// claim width x height.
inline std::vector<std::uint8_t> ClaimingExtents(std::vector<std::uint8_t> bytes,
                                                 std::uint32_t width, std::uint32_t height,
                                                 int skip = 0) {
    for (std::size_t i = 0; i + 16 <= bytes.size(); ++i) {
        if (bytes[i] == 'i' && bytes[i + 1] == 's' && bytes[i + 2] == 'p' && bytes[i + 3] == 'e' &&
            skip-- <= 0) {
            for (int k = 0; k < 4; ++k) {
                bytes[i + 8 + static_cast<std::size_t>(k)] =
                    static_cast<std::uint8_t>(width >> (24 - 8 * k));
                bytes[i + 12 + static_cast<std::size_t>(k)] =
                    static_cast<std::uint8_t>(height >> (24 - 8 * k));
            }
        }
    }
    return bytes;
}

// A lossless WebP header claiming width x height (at most 16384 each), and nothing more.
inline std::vector<std::uint8_t> WebpClaiming(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> b = {'R', 'I', 'F', 'F', 25,  0,  0, 0, 'W', 'E', 'B',
                                   'P', 'V', 'P', '8', 'L', 13, 0, 0, 0,   0x2F};
    const std::uint32_t bits = (width - 1) | (height - 1) << 14;
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    b.resize(b.size() + 8, 0);
    return b;
}

// A bare JPEG XL codestream whose size header claims width x height, with default metadata.
inline std::vector<std::uint8_t> JxlClaiming(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> b = {0xFF, 0x0A};
    std::uint64_t bits = 0;
    int count = 0;
    const auto put = [&](std::uint64_t value, int n) {
        bits |= value << count;
        count += n;
    };
    put(0, 1);  // not small
    put(3, 2);  // height - 1 in 30 bits
    put(height - 1, 30);
    put(0, 3);           // no ratio: the width follows
    put(3, 2);           // width - 1 in 30 bits
    put(width - 1, 30);  // (68 bits: the rest goes below)
    for (int i = 0; i < 8; ++i)
        b.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    const std::uint64_t high =
        (static_cast<std::uint64_t>(width - 1) >> 26) | 1u << 4;  // all_default
    b.push_back(static_cast<std::uint8_t>(high));
    b.resize(b.size() + 16, 0);
    return b;
}

inline std::vector<HostileFile> HostileCorpus() {
    std::vector<HostileFile> files;
    for (const char* extension : {"jpg", "png", "gif", "bmp", "tga"})
        files.push_back({std::string("empty.") + extension, {}, "*"});
    files.push_back({"cut.jpg", Cut(Encoded("JPG", QSize(256, 192))), "?"});
    files.push_back({"cut.png", Cut(Encoded("PNG", QSize(256, 192))), "?"});
    files.push_back({"cut.gif", Cut(Encoded("GIF", QSize(256, 192))), "?"});
    files.push_back({"cut.bmp", Cut(Encoded("BMP", QSize(256, 192))), "?"});
    files.push_back({"huge.png", PngClaiming(16000, 16000), "the picture is too large"});
    // Pictures within the pixel budget whose decoding is not: thousands of scans (minutes of
    // work), and progressive frames whose coefficients alone would take 1.2 and 1.6 GB.
    files.push_back(
        {"scans.jpg", CraftedJpeg(2000, 1500, 3, true, 2000), "the picture has too many scans"});
    files.push_back(
        {"claims.jpg", CraftedJpeg(14142, 14142, 3, true, 1), "the picture is too large"});
    files.push_back(
        {"cmyk.jpg", CraftedJpeg(14142, 14142, 4, true, 1), "the picture is too large"});
    files.push_back({"crafted.jpg", CraftedJpeg(64, 48, 3, true, 3), "?"});
    files.push_back({"progressive.jpg", ProgressiveJpeg(QSize(640, 480)), ""});

    std::vector<std::uint8_t> huge = TargaHeader(65535, 65535);
    huge.resize(118, 0);
    files.push_back({"huge.tga", huge, "the picture is too large"});
    // 640 x 360 pixels promised, 22 bytes given: the rest is black, never old memory.
    std::vector<std::uint8_t> shortTarga = TargaHeader(640, 360);
    shortTarga.resize(40, 0xFF);
    files.push_back({"short.tga", shortTarga, ""});

    // A GIF whose logical screen is 65535 x 65535 around a 1 x 1 picture.
    std::vector<std::uint8_t> gif = {
        'G',  'I',  'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0,    0,    0xFF, 0xFF,
        0xFF, 0x2C, 0,   0,   0,   0,   1,    0,    1,    0,    0,    2, 2, 0x44, 0x01, 0,    0x3B};
    files.push_back({"screen.gif", gif, "*"});

    // BMP top-down (negative height) is an ordinary picture; a height of 2^30 is not.
    std::vector<std::uint8_t> bmp = Encoded("BMP", QSize(4, 4));
    std::vector<std::uint8_t> topDown = bmp;
    Put32(topDown, 22, static_cast<std::uint32_t>(-4));
    files.push_back({"topdown.bmp", topDown, ""});
    std::vector<std::uint8_t> tall = bmp;
    Put32(tall, 22, 1u << 30);
    files.push_back({"tall.bmp", tall, "*"});

    // The further formats: cut short, claiming absurd or no sizes, a grid whose tiles lie.
    for (const char* extension : {"webp", "heic", "avif", "jxl", "tif"})
        files.push_back({std::string("empty.") + extension, {}, "*"});
    files.push_back({"cut.webp", Cut(Encoded("WEBP", QSize(256, 192))), "?"});
    files.push_back({"cut.tif", Cut(Encoded("TIFF", QSize(256, 192))), "?"});
    files.push_back({"huge.webp", WebpClaiming(16384, 16384), "the picture is too large"});
    files.push_back({"huge.jxl", JxlClaiming(60000, 60000), "the picture is too large"});
    const std::vector<std::uint8_t> heic =
        EncodedBy("heif-enc -q 50 IN -o OUT", "heic", QSize(256, 192));
    const std::vector<std::uint8_t> avif =
        EncodedBy("avifenc -s 10 IN OUT", "avif", QSize(256, 192));
    const std::vector<std::uint8_t> jxl = EncodedBy("cjxl -d 2 IN OUT", "jxl", QSize(256, 192));
    files.push_back({"cut.heic", Cut(heic), "?"});
    files.push_back({"cut.avif", Cut(avif), "?"});
    files.push_back({"cut.jxl", Cut(jxl), "?"});
    files.push_back({"huge.heic", ClaimingExtents(heic, 60000, 60000), "*"});
    files.push_back({"zero.heic", ClaimingExtents(heic, 0, 0), "*"});
    files.push_back({"huge.avif", ClaimingExtents(avif, 30000, 30000), "*"});
    // Within the pixel budget (196 megapixels), not within the memory budget once the decoder's
    // own planes are counted: refused before they are allocated (or, where the decoder goes by
    // the coded picture, that one, within the budget).
    files.push_back({"claims.avif", ClaimingExtents(avif, 14000, 14000), "*"});
    files.push_back({"claims.heic", ClaimingExtents(heic, 14000, 14000), "?"});
    files.push_back({"claims.jxl", JxlClaiming(14000, 14000), "*"});
    files.push_back({"claims.webp", WebpClaiming(14000, 14000), "*"});
    // A 2 x 2 grid whose tiles claim another size than they are coded at.
    const std::vector<std::uint8_t> grid =
        EncodedBy("avifenc -s 10 --grid 2x2 IN OUT", "avif", QSize(256, 192));
    files.push_back({"grid.avif", ClaimingExtents(grid, 100, 7, 1), "?"});
    files.push_back({"biggrid.avif", ClaimingExtents(grid, 20000, 20000, 0), "*"});
    return files;
}

// The fuzz target's seeds: the hostile corpus and a sound picture of each format Qt writes (it
// writes no GIF).
inline std::vector<HostileFile> SeedFiles() {
    std::vector<HostileFile> files = HostileCorpus();
    for (const char* format : {"JPG", "PNG", "BMP", "WEBP", "TIFF"})
        files.push_back({std::string("sound.") + format, Encoded(format), ""});
    return files;
}

}  // namespace korvane::testing
