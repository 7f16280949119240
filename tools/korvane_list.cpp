// korvane-list: inspect, check and rebuild Korvane's list files from the command line.
//
//   korvane-list dump PATH           every entry of a list file: INDEX SHOWN REMOVED PATH
//   korvane-list check PATH          whether the viewer would take the list file
//   korvane-list scan [--more-formats] FOLDER     rebuild FOLDER's list file by walking the folder
//   korvane-list update [--more-formats] FOLDER   add the pictures new below FOLDER to its list
//                                                 file, unshown
// --more-formats: WebP, AVIF, HEIC/HEIF, JPEG XL and TIFF pictures are listed too.
//   korvane-list he3 encode IN OUT   compress IN into an HE3 container
//   korvane-list he3 decode IN OUT   restore the bytes of the container IN
//   korvane-list --help | -h | --version
//
// PATH is a list file or a folder holding "_random.dat". Exit codes: 0 done, 1 failed (the list
// file refused, a file not readable or writable), 2 a usage error.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/path_helpers.h"
#include "core/paths.h"
#include "core/session.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/percent.h"
#include "storage/huffman.h"
#include "storage/list_file.h"
#include "storage/list_update.h"
#include "version.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: korvane-list dump PATH\n"
    "       korvane-list check PATH\n"
    "       korvane-list scan [--more-formats] FOLDER\n"
    "       korvane-list update [--more-formats] FOLDER\n"
    "       korvane-list he3 encode IN OUT\n"
    "       korvane-list he3 decode IN OUT\n"
    "       korvane-list --help | --version\n"
    "PATH is a list file or a folder holding _random.dat\n";

// A usage error: the usage on standard error, exit code 2.
int Usage() {
    std::cerr << kUsageText;
    return kUsage;
}

// Opens a regular file for reading (a FIFO would hold the tool up, a folder has no bytes) and
// tells its size. Answers why it cannot, or an empty text.
std::string OpenInput(const std::string& path, std::ifstream& in, std::uintmax_t& size) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return std::strerror(ENOENT);
    if (error)
        return error.message();
    if (!std::filesystem::is_regular_file(status))
        return "not a regular file";
    size = std::filesystem::file_size(path, error);
    if (error)
        return error.message();
    in.open(path, std::ios::binary);
    return in ? std::string() : std::string(std::strerror(errno));
}

// Streams both ways: the encoder reads its input twice in chunks, the decoder takes the container
// and hands its output over in pieces; neither the whole input nor the whole output is held. The
// output appears whole or not at all (a damaged container leaves no file).
int He3(const std::string& verb, const std::string& inPath, const std::string& outPath) {
    if (verb != "encode" && verb != "decode")
        return Usage();
    std::ifstream in;
    std::uintmax_t size = 0;
    if (const std::string why = OpenInput(inPath, in, size); !why.empty()) {
        std::cerr << "korvane-list: cannot read " << inPath << ": " << why << "\n";
        return kFailed;
    }
    const auto read = [&in](std::uint8_t* data, std::size_t room) {
        in.read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(room));
        return static_cast<std::size_t>(in.gcount());
    };
    korvane::platform::AtomicFileWriter writer(outPath);
    const korvane::ByteSink sink = [&writer](const std::uint8_t* data, std::size_t count) {
        writer.Write(data, count);
    };
    try {
        if (verb == "encode") {
            if (size > static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max())) {
                std::cerr << "korvane-list: " << inPath << " is larger than a container can hold\n";
                return kFailed;
            }
            korvane::clsHuffman::EncodeStream(
                [&](const korvane::ByteSink& take) {
                    in.clear();
                    in.seekg(0);
                    std::vector<std::uint8_t> chunk(std::size_t{1} << 20);
                    while (const std::size_t n = read(chunk.data(), chunk.size()))
                        take(chunk.data(), n);
                },
                sink);
        } else {
            korvane::clsHuffman::DecodeStream(size, read, sink);
        }
        if (in.bad()) {
            std::cerr << "korvane-list: cannot read " << inPath << "\n";
            return kFailed;
        }
    } catch (const korvane::HuffmanError& e) {
        std::cerr << "korvane-list: " << inPath << ": " << e.Description() << "\n";
        return kFailed;
    }
    if (!writer.Commit()) {
        std::cerr << "korvane-list: cannot write " << outPath << ": " << writer.error() << "\n";
        return kFailed;
    }
    return 0;
}

// A folder stands for the list file in it.
std::string ListFileOf(std::string path) {
    if (korvane::ProbePath(path) == 1) {
        korvane::AddBackslash(path);
        path += "_random.dat";
    }
    return path;
}

// Bytes 0x20 to 0x7E as they are, except '%'; every other byte as %XX.
std::string Escaped(std::string_view path) {
    return korvane::platform::PercentEncoded(
        path, [](unsigned char b) { return b >= 0x20 && b <= 0x7E && b != '%'; });
}

int Inspect(const std::string& verb, const std::string& path) {
    korvane::PictureList list;
    const korvane::ListRead read = korvane::ReadListFile(ListFileOf(path), list);
    if (read.refusal) {
        std::cerr << "rejected: " << *read.refusal << "\n";
        return kFailed;
    }
    if (verb == "check") {
        std::cout << "ok: " << list.EntryCount() << " entries, " << list.UnshownCount()
                  << " unshown\n";
        for (const std::int32_t entry : read.outside) {
            std::cout << "refused: entry " << entry
                      << " points outside the root folder: " << Escaped(list.RelativePath(entry))
                      << "\n";
        }
        return 0;
    }
    std::string out;
    for (std::int32_t i = 1; i <= list.EntryCount(); ++i) {
        out += std::to_string(i) + ' ' + std::to_string(list.Shown(i)) + ' ' +
               std::to_string(list.Removed(i)) + ' ' + Escaped(list.RelativePath(i)) + '\n';
        if (out.size() > (1 << 16)) {
            std::cout << out;
            out.clear();
        }
    }
    std::cout << out << "unshown=" << list.UnshownCount() << " entries=" << list.EntryCount()
              << "\n";
    return 0;
}

// Tells how many files of the further formats a walk left out, and how to take them in.
void TellOtherFormats(std::int32_t count) {
    if (count > 0) {
        std::cout << "Other formats: " << count
                  << " (WebP, AVIF, HEIC, JPEG XL, TIFF; --more-formats takes them in)\n";
    }
}

// The session of a walk of folder, or nothing (the reason told) when it is not a folder.
std::optional<korvane::Session> WalkSession(const std::string& folder, bool moreFormats) {
    if (korvane::ProbePath(folder) != 1) {
        std::cerr << "korvane-list: " << folder << " is not a folder\n";
        return std::nullopt;
    }
    std::optional<korvane::Session> session(std::in_place);
    korvane::SetRootFolder(*session, folder);
    session->MoreFormats = moreFormats;
    return session;
}

int Scan(const std::string& folder, bool moreFormats) {
    std::optional<korvane::Session> walk = WalkSession(folder, moreFormats);
    if (!walk)
        return kFailed;
    korvane::Session& session = *walk;
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double, std::milli>(to - from).count();
    };
    const auto start = Clock::now();
    korvane::QuietProgress progress;
    const korvane::Rebuilt rebuilt = korvane::RebuildList(session, progress);
    const std::int32_t leftOut = rebuilt.leftOut;
    const auto walked = Clock::now();
    const korvane::ListSave save = korvane::WriteListFile(session.ListFilePath, session.List);
    const auto end = Clock::now();
    std::cout << "Listed: " << session.List.EntryCount() << " | Total: " << session.List.FilesSeen()
              << "\n";
    if (leftOut > 0) {
        std::cout << "Left out: " << leftOut << " (path below the folder longer than 256 bytes)\n";
    }
    TellOtherFormats(rebuilt.otherFormats);
    std::printf("Time: %.0f ms (walk %.0f ms, save %.0f ms)\n", ms(start, end), ms(start, walked),
                ms(walked, end));
    if (save.failure) {
        std::cerr << "korvane-list: cannot write " << session.ListFilePath << ": " << *save.failure
                  << "\n";
        return kFailed;
    }
    return 0;
}

// Keeps the lap: entries, marks and file ids stay; the new pictures join at the end, unshown.
// Never rebuilds: a folder without a sound list file is told so.
int Update(const std::string& folder, bool moreFormats) {
    std::optional<korvane::Session> walk = WalkSession(folder, moreFormats);
    if (!walk)
        return kFailed;
    korvane::Session& session = *walk;
    korvane::QuietProgress progress;
    const korvane::ListFileUpdate update = korvane::UpdateListFile(session, progress);
    if (update.refusal) {
        std::cerr << "korvane-list: " << session.ListFilePath << " is not a sound list file ("
                  << *update.refusal << "); korvane-list scan " << folder << " builds one\n";
        return kFailed;
    }
    if (update.failure) {
        std::cerr << "korvane-list: cannot write " << session.ListFilePath << ": "
                  << *update.failure << "\n";
        return kFailed;
    }
    const korvane::PictureList& list = session.List;
    std::cout << "updated: " << list.EntryCount() << " entries, " << update.added << " added, "
              << list.UnshownCount() << " unshown\n";
    if (update.gone > 0)
        std::cout << "Gone: " << update.gone << " (marked removed: their files are not there)\n";
    if (update.leftOut > 0) {
        std::cout << "Left out: " << update.leftOut
                  << " (path below the folder longer than 256 bytes)\n";
    }
    TellOtherFormats(update.otherFormats);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args = korvane::platform::ProgramArguments(argc, argv);
    if (!args.empty())
        args.erase(args.begin());  // the program's own name
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsageText;
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "korvane-list " KORVANE_VERSION "\n";
        return 0;
    }
    if (args.size() == 4 && args[0] == "he3")
        return He3(args[1], args[2], args[3]);
    if (args.size() == 2 && (args[0] == "dump" || args[0] == "check"))
        return Inspect(args[0], args[1]);
    if (!args.empty() && (args[0] == "scan" || args[0] == "update")) {
        const bool moreFormats = args.size() == 3 && args[1] == "--more-formats";
        if (args.size() != 2 && !moreFormats)
            return Usage();
        return args[0] == "scan" ? Scan(args.back(), moreFormats)
                                 : Update(args.back(), moreFormats);
    }
    return Usage();
}
