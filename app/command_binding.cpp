/*
 * Carries out the rows of the command table for the viewer window. Run picks the case by the row's
 * command and hands the work to one of the parts in p_, passing the row's index or switch along
 * where the command needs it. Commands that change the view state set the field first and ask for
 * the picture afterwards, so that the new picture is made under the new state. Those that replace
 * the list or the lap drop the undo before they ask for a random picture.
 */
#include "app/command_binding.h"

#include "app/settings.h"
#include "commands/desktop.h"
#include "viewer/status_line.h"

namespace korvane {

void BoundCommands::Flip(const Switch& toggles) {
    // The row carries a pointer to a bool member of the view state, so this one function serves
    // each switch; the reference makes the flip below land in the shared state itself.
    bool& on = p_.state.*toggles.field;
    on = !on;
    Settings::WriteBoolean(toggles.key, on);
    switch (toggles.then) {
        case FollowUp::None:
            break;
        case FollowUp::StatusLine:
            p_.frame.SetStatusVisible(on);
            break;
        case FollowUp::WindowMode:
            p_.frame.ApplyFullScreen();
            break;
        case FollowUp::MoreFormats:
            p_.news.MoreFormatsChanged();
            break;
    }
}

void BoundCommands::StartFileIdEntry() {
    p_.state.GotoActive = true;
    p_.frame.ShowMessage(kGotoPrompt, "", "#");
    // A status line hidden by its switch is shown for the entry without touching ShowMessages or
    // the stored setting.
    if (!p_.state.ShowMessages)
        p_.frame.SetStatusVisible(true);
}

void BoundCommands::SetViewMode(std::uint8_t mode) {
    // Choosing the mode already in force costs neither a settings write nor a reload.
    if (p_.state.ViewMode == mode)
        return;
    p_.state.ViewMode = mode;
    // to_string takes the byte as an int, so mode 3 is stored as the text "3", which the window
    // parses again when it loads.
    Settings::Write(setting_key::kViewMode, std::to_string(mode));
    p_.navigation.ShowPicture(kReload);
}

void BoundCommands::ResetLap() {
    p_.fileActions.ForgetUndo();  // a mark given back would belong to the lap before
    p_.session.List.ResetLap();
    p_.navigation.ShowPicture(kRandom);
}

void BoundCommands::Rebuild() {
    p_.frame.ShowMessage(kUpdatingList, "", "");
    // Paired with Rearm at the end; the early return skips that, as a closing window needs no
    // further ticks.
    p_.slideshow.Pause();
    if (p_.keeper.Rebuild() == ListSource::Abandoned || p_.frame.Closed())
        return;  // the program is ending: the old list stays, saved as it was
    p_.navigation.ForgetList();
    p_.fileActions.ForgetUndo();
    p_.navigation.ShowPicture(kRandom);
    p_.slideshow.Rearm();
}

void BoundCommands::Run(const CommandRow& row) {
    ShellCommands shell(p_.session, p_.state, SystemDesktop());
    switch (row.command) {
        case Command::Random:
        case Command::GoRight:
        case Command::GoLeft:
        case Command::Back:
            // These four differ only in the index of their row, which is the mode ShowPicture
            // takes; the cast keeps the low eight bits, so an index must lie within 0 to 255.
            p_.navigation.ShowPicture(static_cast<std::uint8_t>(row.index));
            break;
        case Command::Goto:
            StartFileIdEntry();
            break;
        case Command::CopyPath:
            shell.CopyFilePath();
            break;
        case Command::ShellFile:
            // The answer is an optional text: when it is empty, the status line keeps what it
            // shows.
            p_.frame.TellOnStatusLine(shell.ShellFile());
            break;
        case Command::ShellFolder:
            p_.frame.TellOnStatusLine(shell.ShellFolder());
            break;
        case Command::ShellRootFolder:
            p_.frame.TellOnStatusLine(shell.ShellRootFolder());
            break;
        case Command::CopyName:
            shell.CopyFileName();
            break;
        case Command::CopyToStasisBack:
            p_.fileActions.StashCurrent(true);
            break;
        case Command::MoveToStasis:
            p_.fileActions.StashCurrent(false);
            break;
        case Command::Recycle:
            p_.fileActions.RecycleCurrent(true, true);
            break;
        case Command::Undo:
            p_.fileActions.Undo();
            break;
        case Command::Slideshow:
            p_.slideshow.SetSlideshow(static_cast<std::int16_t>(row.index));
            break;
        case Command::ViewMode:
            SetViewMode(static_cast<std::uint8_t>(row.index));
            break;
        case Command::Switch:
            Flip(row.toggles);
            break;
        case Command::About:
            p_.frame.ShowAbout();
            break;
        case Command::Hide:
            p_.frame.Minimise();
            break;
        case Command::Reset:
            ResetLap();
            break;
        case Command::UpdateList:
            p_.news.UpdateList();
            break;
        case Command::Rebuild:
            Rebuild();
            break;
        case Command::CloseAndErase:
            // The flag asks for the list to be erased rather than saved at the end; once a close
            // is under way, a second one returns at once and cannot change that choice.
            p_.frame.CloseViewer(true);
            break;
        case Command::Close:
            p_.frame.CloseViewer(false);
            break;
        case Command::Zoom:
            p_.frame.Zoom();
            break;
        case Command::None:
            break;
    }
}

}  // namespace korvane
