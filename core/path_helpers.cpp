/*
 * Splits and joins paths as plain bytes, and decides whether an entry's stored path may be turned
 * into a file name at all. EntryFile is the guarded way from entry to file: it cuts at the first
 * NUL, asks EscapesRoot and only then joins, while FullPath joins without checking. Only ProbePath
 * touches the disk.
 */
#include "core/path_helpers.h"

#include "platform/filesystem.h"
#include "platform/native.h"

namespace korvane {

using platform::kPathSeparator;

std::string FolderOfPath(std::string_view path) {
    const auto last = path.rfind(kPathSeparator);
    // The separator stays on the folder: with '/' as separator, "/a/b.jpg" gives "/a/".
    return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last + 1));
}

std::string FileNameOfPath(std::string_view path) {
    const auto last = path.rfind(kPathSeparator);
    return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

std::string CutAtNull(std::string_view text) {
    return std::string(text.substr(0, text.find('\0')));
}

void AddBackslash(std::string& path) {
    if (path.empty() || path.back() != kPathSeparator) {
        path.push_back(kPathSeparator);
    }
}

std::string FullPath(std::string_view root, std::string_view stored) {
    std::string full;
    full.reserve(root.size() + stored.size());
    full.append(root).append(stored);
    return full;
}

int ProbePath(const std::string& path) {
    // Existence is asked first, since a failed open alone could not tell a folder from a missing
    // file.
    if (!platform::PathExists(path)) {
        return 2;
    }
    return platform::OpensAsFile(path) ? 0 : 1;
}

}  // namespace korvane

namespace korvane {

bool EscapesRoot(std::string_view stored) {
    const auto isSeparator = [](char c) {
        // Windows takes either slash as a separator.
        return c == platform::kPathSeparator || (platform::kPathSeparator == '\\' && c == '/');
    };
    if (!stored.empty() && isSeparator(stored.front()))
        return true;
    // "C:pic.jpg" has no leading separator, yet names a place on a drive rather than below the
    // root.
    if (platform::kPathSeparator == '\\' && stored.size() >= 2 && stored[1] == ':')
        return true;
    std::size_t start = 0;
    while (start <= stored.size()) {
        std::size_t end = start;
        while (end < stored.size() && !isSeparator(stored[end]))
            ++end;
        // Whole parts are compared, so "a..b" passes, while "a/.." is caught at its second part.
        if (stored.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

std::string EntryFile(std::string_view root, std::string_view stored) {
    // Cut before the check, so that the text tested is exactly the text joined.
    const std::string_view path = stored.substr(0, stored.find('\0'));
    if (path.find_first_not_of(' ') == std::string_view::npos || EscapesRoot(path))
        return {};
    return FullPath(root, path);
}

}  // namespace korvane
