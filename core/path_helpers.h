#pragma once

#include <string>
#include <string_view>

// Small path helpers used wherever a path is split, completed or tested. The only separator they
// know is the platform's native one (platform/native.h); every search compares bytes exactly.
namespace korvane {

// The path up to and including its last separator; empty when it holds none.
std::string FolderOfPath(std::string_view path);

// Everything after the last separator; the whole path when it holds none.
std::string FileNameOfPath(std::string_view path);

// The text before its first NUL; the whole text when it holds none.
std::string CutAtNull(std::string_view text);

// Appends one separator unless the path already ends with one; an empty path becomes a single
// separator. The historical name is kept: on Linux the separator is '/'.
void AddBackslash(std::string& path);

// root followed by an entry's stored path, unchanged (no cut at NUL, no separator added: the
// root always ends with one).
std::string FullPath(std::string_view root, std::string_view stored);

// True when a stored relative path would lead outside the root it is joined to: an absolute path
// (or, on Windows, one with a drive), or one with a ".." part. A list file arrives with copied and
// downloaded folders, so its entries are outside input.
bool EscapesRoot(std::string_view stored);

// The file an entry names: root followed by its stored path up to the first NUL. Empty when the
// entry names none: an empty path (or only spaces), or one that leads outside the root
// (EscapesRoot). Whatever acts on a picture's file takes it from here, so that such an entry is
// never opened, shown in the desktop, trashed or moved.
std::string EntryFile(std::string_view root, std::string_view stored);

// What a path names: 0 an existing file that can be opened for reading, 1 something that exists
// but cannot be opened as a file (a folder, or an unreadable file), 2 nothing (or an empty path).
// Never fails: every error is folded into the answer.
int ProbePath(const std::string& path);

}  // namespace korvane
