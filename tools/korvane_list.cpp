// korvane-list: inspect and convert Korvane's files from the command line.
//
//   korvane-list he3 encode IN OUT   compress IN into an HE3 container
//   korvane-list he3 decode IN OUT   restore the bytes of the container IN

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "storage/huffman.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kFailed = 1;
constexpr int kUsage = 2;

int Usage() {
    std::cerr << "usage: korvane-list he3 encode IN OUT\n"
                 "       korvane-list he3 decode IN OUT\n";
    return kUsage;
}

// One read into a buffer of the file's size: the codec then needs only the input and its output.
std::optional<Bytes> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return std::nullopt;
    const std::streamoff size = in.tellg();
    if (size < 0)
        return std::nullopt;
    Bytes bytes = korvane::platform::LargeBuffer(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    if (in.gcount() != size)
        return std::nullopt;
    return bytes;
}

bool WriteWhole(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

int He3(const std::string& verb, const std::string& inPath, const std::string& outPath) {
    if (verb != "encode" && verb != "decode")
        return Usage();
    auto bytes = ReadWhole(inPath);
    if (!bytes) {
        std::cerr << "korvane-list: cannot read " << inPath << ": " << std::strerror(errno) << "\n";
        return kFailed;
    }
    if (bytes->size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        std::cerr << "korvane-list: " << inPath << " is larger than a container can hold\n";
        return kFailed;
    }
    const auto length = static_cast<std::int32_t>(bytes->size());
    try {
        if (verb == "encode") {
            korvane::clsHuffman().EncodeByte(*bytes, length);
        } else {
            korvane::clsHuffman().DecodeByte(*bytes, length);
        }
    } catch (const korvane::HuffmanError& e) {
        std::cerr << "korvane-list: " << inPath << ": " << e.Description() << "\n";
        return kFailed;
    }
    if (!WriteWhole(outPath, *bytes)) {
        std::cerr << "korvane-list: cannot write " << outPath << "\n";
        return kFailed;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "he3")
        return He3(args[1], args[2], args[3]);
    return Usage();
}
