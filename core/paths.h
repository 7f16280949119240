#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/session.h"

namespace korvane {

// Where InitPaths gets the root's picture list from and writes a rebuilt one to: the list file
// and the folder scan in the running program, a stand-in in tests.
class ListStore {
  public:
    virtual ~ListStore() = default;

    // Fills session.List: from the list file when useListFile is true and the file is sound,
    // otherwise by rebuilding it. True only when the list came from the file.
    virtual bool LoadList(Session& session, bool useListFile) = 0;

    // Writes session.List to session.ListFilePath; an empty list leaves no list file. Answers why
    // the list could not be saved, nothing when it was.
    virtual std::optional<std::string> SaveList(Session& session) = 0;
};

// The folder that holds the program's executable, ending with the path separator.
std::string ProgramFolder();

// Whether root is the program's own folder: the same folder on disk, however it is spelt.
bool IsProgramFolder(const std::string& root);

// The command-line text: the arguments after the program name joined by single spaces.
std::string CommandLineText(int argc, const char* const* argv);

// Sets the session's root folder (given a trailing separator if it has none) and the paths below
// it.
void SetRootFolder(Session& session, std::string root);

// Makes the root named by text (the command-line text or a dropped path) the session's root:
// quotes are removed wherever they stand, anything but an existing folder falls back to the
// program's folder, and the derived paths are set. Then the root's list is loaded, and saved
// when it did not come from the list file.
void InitPaths(Session& session, std::string_view text, ListStore& store);

}  // namespace korvane
