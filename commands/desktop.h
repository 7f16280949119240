#pragma once

#include <optional>
#include <string>

#include "core/session.h"
#include "viewer/view_state.h"

class QWidget;

namespace korvane {

// The desktop's services the shell commands use.
class Desktop {
  public:
    virtual ~Desktop() = default;
    // Opens a file or folder with the desktop's default program. No shell command line is built.
    // False when the desktop refused.
    virtual bool Open(const std::string& path) = 0;
    // Shows a file's folder in the file manager with the file selected; false when no file manager
    // answers.
    virtual bool ShowItem(const std::string& path) = 0;
    virtual void SetClipboardText(const std::string& text) = 0;
};

// The desktop of the running session: the platform's shell (platform/shell.h) and the clipboard.
Desktop& SystemDesktop();

// The shell and clipboard commands on the picture on screen (those that need one do nothing
// without).
class ShellCommands {
  public:
    ShellCommands(const Session& session, const ViewState& state, Desktop& desktop)
        : session_(session), state_(state), desktop_(desktop) {}

    // Each answers what the status line tells when the desktop refused to open the file or folder,
    // nothing otherwise.
    std::optional<std::string> ShellFile();
    std::optional<std::string> ShellFolder();
    std::optional<std::string> ShellRootFolder();
    void CopyFileName();
    void CopyFilePath();

  private:
    // The current picture's full path, cut at NUL and trimmed of blanks; empty without one.
    std::string CurrentPath() const;
    // Opens path, answering the refusal to tell.
    std::optional<std::string> OpenOrTell(const std::string& path);

    const Session& session_;
    const ViewState& state_;
    Desktop& desktop_;
};

// The About box's title and text (an information icon, one OK button; the window shows it so that
// it takes the window's keys, see KeyedBox).
inline constexpr char kAboutTitle[] = "About Korvane";
inline constexpr char kAboutText[] =
    "Made by Orvelle for Orvelle :3\n\n[ GFlax library used, tnx to XnView ]";

}  // namespace korvane
