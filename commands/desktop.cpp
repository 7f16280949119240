/*
 * Carries out the shell and clipboard commands for the current picture. ShellCommands works out a
 * path from the session and the view state, checks that it exists before opening anything, and
 * hands it to a Desktop, which is the only part that touches Qt or the platform. A refusal travels
 * back as text for the status line.
 */
#include "commands/desktop.h"

#include <QClipboard>
#include <QGuiApplication>

#include "core/path_helpers.h"
#include "platform/filesystem.h"
#include "platform/shell.h"

namespace korvane {

namespace {

class QtDesktop final : public Desktop {
  public:
    bool Open(const std::string& path) override { return platform::OpenWithDesktop(path); }

    bool ShowItem(const std::string& path) override { return platform::ShowInFileManager(path); }

    void SetClipboardText(const std::string& text) override {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(QString::fromUtf8(text));  // a path: UTF-8, as on the status line
    }
};

// Strips spaces only, not tabs or line ends. For "  a b " first is 2 and the last non-blank is 4,
// so 3 characters remain: "a b".
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// Built on the first call and shared by all callers, who hold a reference and must not delete it.
Desktop& SystemDesktop() {
    static QtDesktop desktop;
    return desktop;
}

std::string ShellCommands::CurrentPath() const {
    const PictureList& list = session_.List;
    // Entries count from 1 and 0 means no picture, so both ends are checked before the list is
    // read.
    if (state_.CurrentIndex < 1 || state_.CurrentIndex > list.EntryCount())
        return {};
    return Trimmed(EntryFile(session_.RootFolder, list.RelativePath(state_.CurrentIndex)));
}

std::optional<std::string> ShellCommands::OpenOrTell(const std::string& path) {
    if (desktop_.Open(path))
        return std::nullopt;
    return "The desktop could not open " + platform::AbsolutePath(path);
}

// A file that is gone is passed over without a message; only a refusal by the desktop is told.
std::optional<std::string> ShellCommands::ShellFile() {
    const std::string path = CurrentPath();
    if (!path.empty() && platform::PathExists(path))
        return OpenOrTell(path);
    return std::nullopt;
}

// Falls back in steps: the file selected in its folder, then the plain folder, and nothing if the
// folder is gone too.
std::optional<std::string> ShellCommands::ShellFolder() {
    const std::string path = CurrentPath();
    if (path.empty())
        return std::nullopt;
    if (platform::PathExists(path)) {
        if (desktop_.ShowItem(path))
            return std::nullopt;
        return OpenOrTell(FolderOfPath(path));  // no file manager answered: the folder itself
    }
    if (platform::PathExists(FolderOfPath(path)))
        return OpenOrTell(FolderOfPath(path));
    return std::nullopt;
}

std::optional<std::string> ShellCommands::ShellRootFolder() {
    if (platform::PathExists(session_.RootFolder))
        return OpenOrTell(session_.RootFolder);
    return std::nullopt;
}

void ShellCommands::CopyFileName() {
    if (state_.CurrentIndex == 0)
        return;
    desktop_.SetClipboardText(
        FileNameOfPath(CutAtNull(session_.List.RelativePath(state_.CurrentIndex))));
}

// The path does not go through CurrentPath, so blanks at its ends are not trimmed.
void ShellCommands::CopyFilePath() {
    if (state_.CurrentIndex == 0)
        return;
    desktop_.SetClipboardText(
        CutAtNull(FullPath(session_.RootFolder, session_.List.RelativePath(state_.CurrentIndex))));
}

}  // namespace korvane
