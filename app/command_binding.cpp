/*
 * Turns a command and its index into one call on the object that does the work. Run is the entry
 * point, and the index matters only to the picture, slideshow and view mode commands. Plain
 * switches are flipped and stored here through Toggle, while settings with further effects go to
 * the window, which stores them itself. State is shared by reference with the window, so a change
 * made here is seen there at once.
 */
#include "app/command_binding.h"

#include "app/frm_main.h"
#include "app/settings.h"
#include "commands/desktop.h"
#include "viewer/status_line.h"

namespace korvane {

// The member pointer picks the switch. It is flipped first and the new value is what gets written,
// so memory and settings agree: true becomes false, and false is stored.
void BoundCommands::Toggle(bool ViewState::*flag, const char* settingKey) {
    state_.*flag = !(state_.*flag);
    Settings::WriteBoolean(settingKey, state_.*flag);
}

void BoundCommands::StartFileIdEntry() {
    state_.GotoActive = true;
    window_.ShowMessage(kGotoPrompt, "", "#");
    // With messages off the label is hidden and the prompt would not be seen. ShowMessages itself
    // stays false, so the user's choice is kept.
    if (!state_.ShowMessages)
        window_.SetStatusVisible(true);
}

void BoundCommands::Run(Command command, int index) {
    ShellCommands shell(session_, state_, SystemDesktop());
    switch (command) {
        case Command::Random:
        case Command::GoRight:
        case Command::GoLeft:
        case Command::Back:
            // The index alone tells these four apart. The cast keeps its low eight bits, so it
            // must lie in 0 to 255: 256 would arrive as 0.
            navigation_.ShowPicture(static_cast<std::uint8_t>(index));
            break;
        case Command::Goto:
            StartFileIdEntry();
            break;
        case Command::CopyPath:
            shell.CopyFilePath();
            break;
        case Command::ShellFile:
            // An empty answer leaves the status line as it was.
            window_.TellOnStatusLine(shell.ShellFile());
            break;
        case Command::ShellFolder:
            window_.TellOnStatusLine(shell.ShellFolder());
            break;
        case Command::ShellRootFolder:
            window_.TellOnStatusLine(shell.ShellRootFolder());
            break;
        case Command::CopyName:
            shell.CopyFileName();
            break;
        case Command::CopyToStasisBack:
            fileActions_.StashCurrent(true);
            break;
        case Command::MoveToStasis:
            fileActions_.StashCurrent(false);
            break;
        case Command::Recycle:
            fileActions_.RecycleCurrent(true, true);
            break;
        case Command::Undo:
            fileActions_.Undo();
            break;
        case Command::Slideshow:
            slideshow_.SetSlideshow(static_cast<std::int16_t>(index));
            break;
        case Command::ViewMode:
            window_.SetViewMode(static_cast<std::uint8_t>(index));
            break;
        case Command::ShowMessages:
            Toggle(&ViewState::ShowMessages, setting_key::kShowMessages);
            // Must follow Toggle, since it passes on the flipped value.
            window_.SetStatusVisible(state_.ShowMessages);
            break;
        case Command::AlertLastFile:
            Toggle(&ViewState::AlertLastFile, setting_key::kAlertLastFile);
            break;
        case Command::RemovePathOnError:
            Toggle(&ViewState::RemovePathOnError, setting_key::kRemovePathOnError);
            break;
        case Command::RandomAfterDelete:
            Toggle(&ViewState::RandomAfterDelete, setting_key::kRandomAfterDelete);
            break;
        case Command::UpdateAtStart:
            Toggle(&ViewState::UpdateAtStart, setting_key::kUpdateAtStart);
            break;
        case Command::MoreFormats:
            // Not a plain Toggle: the session needs the value too, and switching it on starts an
            // update of the list.
            window_.SetMoreFormats(!state_.MoreFormats);
            break;
        case Command::About:
            ShowAbout(&window_);
            break;
        case Command::Hide:
            window_.HideWindow();
            break;
        case Command::FullScreen:
            window_.ToggleFullScreen();
            break;
        case Command::Reset:
            window_.ResetViewer();
            break;
        case Command::UpdateList:
            window_.UpdateList();
            break;
        case Command::Rebuild:
            window_.RebuildList();
            break;
        case Command::CloseAndErase:
            // True erases the list at the end instead of saving it.
            window_.CloseViewer(true);
            break;
        case Command::Close:
            window_.CloseViewer(false);
            break;
        case Command::Zoom:
            window_.ZoomStep();
            break;
        case Command::None:
            break;
    }
}

}  // namespace korvane
