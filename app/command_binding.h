#pragma once

#include "app/list_news.h"
#include "app/viewer_frame.h"
#include "commands/command_table.h"
#include "commands/file_actions.h"
#include "core/session.h"
#include "storage/list_keeper.h"
#include "viewer/navigation.h"
#include "viewer/slideshow.h"
#include "viewer/view_state.h"

namespace korvane {

// Each command of the table bound, once, to what carries it out: navigation, the file actions,
// the slideshow, the desktop, the settings, the list, or the window's own modes.
class BoundCommands final : public CommandTarget {
  public:
    struct Parts {
        ViewerFrame& frame;
        Session& session;
        ViewState& state;
        Navigation& navigation;
        FileActions& fileActions;
        Slideshow& slideshow;
        ListKeeper& keeper;
        ListNews& news;
    };
    explicit BoundCommands(Parts parts) : p_(parts) {}

    void Run(const CommandRow& row) override;

  private:
    // A switch of the settings menu: flipped, stored at once, and followed up.
    void Flip(const Switch& toggles);
    // "#Goto ...": the status line asks for a file id, and the keys type it.
    void StartFileIdEntry();
    // A view mode (0 to 4): stored, and the picture loaded again under it.
    void SetViewMode(std::uint8_t mode);
    // "Reset viewer": a new lap and a random picture.
    void ResetLap();
    // "Rebuild list...": the list rebuilt by walking the root, saved, and a random picture.
    void Rebuild();

    Parts p_;
};

}  // namespace korvane
