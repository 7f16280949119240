#pragma once

#include <cstdint>
#include <string>

#include "core/picture_list.h"
#include "platform/files.h"

namespace korvane {

// The state of one root: its folder paths and its picture list. Main owns the one session of the
// process and hands it on by reference; only InitPaths sets the paths.
struct Session {
    std::string RootFolder;        // ends with the path separator
    std::string ListFilePath;      // RootFolder + "_random.dat"
    std::string StasisFolder;      // RootFolder + "__stasis" + separator
    std::string StasisBackFolder;  // RootFolder + "__stasis_back" + separator
    // Whether walks of the root also list pictures of the further formats (MoreFormatsExtensions).
    bool MoreFormats = false;
    // Files of those formats the last walk of the root met and left out (MoreFormats off).
    std::int32_t OtherFormatsLeftOut = 0;
    PictureList List;
    // The list file as this session last read or wrote it: a different file on disk at the next
    // save means another instance saved in between.
    platform::FileStamp ListFileStamp;
};

}  // namespace korvane
