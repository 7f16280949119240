#include "core/paths.h"

#include <algorithm>

#include "core/path_helpers.h"
#include "platform/filesystem.h"
#include "platform/native.h"

namespace korvane {

std::string ProgramFolder() {
    std::string folder = FolderOfPath(platform::ExecutablePath());
    AddBackslash(folder);
    return folder;
}

bool IsProgramFolder(const std::string& root) {
    // The same folder on disk, however it is spelt: on a case-sensitive file system "Prog" and
    // "prog" are two folders, where Windows has one.
    const std::string program = ProgramFolder();
    return root == program || platform::SameFile(root, program);
}

std::string CommandLineText(int argc, const char* const* argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            text.push_back(' ');
        }
        text.append(argv[i]);
    }
    return text;
}

void SetRootFolder(Session& session, std::string root) {
    AddBackslash(root);
    session.ListFilePath = root + "_random.dat";
    session.StasisFolder = root + "__stasis" + platform::kPathSeparator;
    session.StasisBackFolder = root + "__stasis_back" + platform::kPathSeparator;
    session.RootFolder = std::move(root);
}

bool InitPaths(Session& session, std::string_view text, ListStore& store, ListSource* source) {
    std::string root(text);
    root.erase(std::remove(root.begin(), root.end(), '"'), root.end());
    if (ProbePath(root) != 1) {
        root = ProgramFolder();
    }
    // The new root is made aside: a save while its walk runs (a close, the background save) still
    // finds the old root with its own list.
    Session next;
    next.MoreFormats = session.MoreFormats;
    SetRootFolder(next, std::move(root));
    const ListSource loaded = store.LoadList(next, true);
    if (source != nullptr)
        *source = loaded;
    if (loaded == ListSource::Abandoned)
        return false;
    SetRootFolder(session, std::move(next.RootFolder));
    session.ListFileStamp = next.ListFileStamp;
    session.OtherFormatsLeftOut = next.OtherFormatsLeftOut;
    session.List.ReplaceWith(std::move(next.List));
    if (loaded == ListSource::Built) {
        store.SaveList(session);
    }
    return true;
}

}  // namespace korvane
