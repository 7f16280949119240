#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/session.h"

namespace korvane {

// Where a loaded list came from.
enum class ListSource {
    File,       // the list file, sound
    Built,      // rebuilt by walking the root (or left empty for the program's own folder)
    Abandoned,  // the walk was stopped before its end: the session's list is as it was
};

// Where InitPaths gets the root's picture list from and writes a rebuilt one to: the list file
// and the folder scan in the running program, a stand-in in tests.
class ListStore {
  public:
    virtual ~ListStore() = default;

    // Fills session.List: from the list file when useListFile is true and the file is sound,
    // otherwise by rebuilding it. The list is built aside and takes the session's list's place
    // only once it is complete, so that nothing (a save, say) ever sees half of it.
    virtual ListSource LoadList(Session& session, bool useListFile) = 0;

    // Ends a walk that LoadList is running (from inside its progress reports: the program is
    // asked to end); LoadList then answers Abandoned. Nothing when no walk runs.
    virtual void StopBuilding() {}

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
// when it did not come from the list file. The session changes only once the new root's list is
// complete: when its walk is stopped, the session stays as it was and the answer is false.
// source, when given, tells where the list came from.
bool InitPaths(Session& session, std::string_view text, ListStore& store,
               ListSource* source = nullptr);

}  // namespace korvane
