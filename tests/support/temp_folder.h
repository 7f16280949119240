#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/native.h"

namespace korvane::testing {

// A fresh folder below the system temporary folder, removed with everything in it at the end.
class TempFolder {
  public:
    TempFolder() {
        // A new name: create_directory answers false for a folder that exists already.
        static std::mt19937_64 random{std::random_device{}()};
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const auto candidate = std::filesystem::temp_directory_path() /
                                   ("korvane-test-" + std::to_string(random() % 1000000000));
            if (std::filesystem::create_directory(candidate)) {
                std::filesystem::permissions(candidate, std::filesystem::perms::owner_all);
                path_ = candidate;
            }
        }
        if (path_.empty())
            throw std::runtime_error("no temporary folder could be made");
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // The folder's path with a trailing separator, as the program keeps folder paths.
    std::string Folder() const { return path_.string() + platform::kPathSeparator; }

    // Creates a file (and its folders) below the temporary folder; answers its full path.
    std::string MakeFile(const std::string& relative, const std::string& content = "x") const {
        const auto file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }

    std::string MakeFolder(const std::string& relative) const {
        const auto folder = path_ / relative;
        std::filesystem::create_directories(folder);
        return folder.string();
    }

  private:
    std::filesystem::path path_;
};

// Runs a body with the current working folder switched, and switches back.
class ScopedWorkingFolder {
  public:
    explicit ScopedWorkingFolder(const std::filesystem::path& folder)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~ScopedWorkingFolder() { std::filesystem::current_path(previous_); }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

  private:
    std::filesystem::path previous_;
};

}  // namespace korvane::testing
