/*
 * Returns the first folder that passes one privacy check: the runtime directory, then a subfolder
 * of the cache, then one in the temporary folder named after the user id. The runtime directory is
 * tested as it stands, while the other two are made first and tested afterwards. The environment
 * is read at every call and no result is kept.
 */
#include "platform/user_temp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/native.h"

namespace korvane::platform {

namespace {

std::string WithSeparator(std::string folder) {
    if (folder.empty() || folder.back() != kPathSeparator) {
        folder.push_back(kPathSeparator);
    }
    return folder;
}

// The folder must be a real folder (not a link to one), the user's own, and closed to others.
bool IsPrivateFolder(const std::string& folder) {
    struct stat st {};
    // Mode 0700 leaves 0 under the mask 077 and passes; 0750 leaves 050 and fails.
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

}  // namespace

std::optional<std::string> UserTempFolder() {
    const auto env = [](const char* name) -> std::string {
        const char* value = std::getenv(name);
        return value != nullptr ? value : "";
    };
    if (const std::string runtime = env("XDG_RUNTIME_DIR");
        !runtime.empty() && IsPrivateFolder(runtime)) {
        return WithSeparator(runtime);
    }
    std::string cache = env("XDG_CACHE_HOME");
    if (cache.empty() && !env("HOME").empty())
        cache = WithSeparator(env("HOME")) + ".cache";
    if (!cache.empty())
        ::mkdir(cache.c_str(), 0700);  // the cache folder itself may not exist yet
    const std::string tmp = env("TMPDIR");
    // With neither XDG_CACHE_HOME nor HOME set, the first entry is empty and skipped.
    for (const std::string& folder :
         {cache.empty() ? std::string() : WithSeparator(cache) + "korvane",
          WithSeparator(tmp.empty() ? "/tmp" : tmp) + "korvane-" + std::to_string(::getuid())}) {
        if (folder.empty())
            continue;
        // EEXIST is the normal case after the first run; whose folder it is gets settled by the
        // check below.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            continue;
        if (IsPrivateFolder(folder))
            return WithSeparator(folder);
    }
    return std::nullopt;
}

}  // namespace korvane::platform
