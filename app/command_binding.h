#pragma once

#include "commands/command_table.h"
#include "commands/file_actions.h"
#include "core/session.h"
#include "viewer/navigation.h"
#include "viewer/slideshow.h"
#include "viewer/view_state.h"

namespace korvane {

class frmMain;

// Each command of the table bound, once, to what carries it out: navigation, the file actions,
// the slideshow, the desktop, the settings, or the window's own modes.
class BoundCommands final : public CommandTarget {
  public:
    BoundCommands(frmMain& window, Session& session, ViewState& state, Navigation& navigation,
                  FileActions& fileActions, Slideshow& slideshow)
        : window_(window),
          session_(session),
          state_(state),
          navigation_(navigation),
          fileActions_(fileActions),
          slideshow_(slideshow) {}

    void Run(Command command, int index) override;

  private:
    // A switch of the settings menu: flipped and stored at once.
    void Toggle(bool ViewState::*flag, const char* settingKey);
    // "#Goto ...": the status line asks for a file id, and the keys type it.
    void StartFileIdEntry();

    frmMain& window_;
    Session& session_;
    ViewState& state_;
    Navigation& navigation_;
    FileActions& fileActions_;
    Slideshow& slideshow_;
};

}  // namespace korvane
