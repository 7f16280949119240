#pragma once

#include <cstdint>

#include "core/session.h"
#include "imaging/gfl_ax.h"
#include "viewer/view_state.h"
#include "viewer/viewer_window.h"

namespace korvane {

// Navigation modes of ShowPicture.
enum NavigationMode : std::uint8_t {
    kRandom = 0,
    kRight = 1,
    kLeft = 2,
    kReload = 3,
    kGoto = 4,  // the file id to go to is in CurrentIndex
    kStayOrNearest = 5,
};

// The one way the picture on screen changes: picks the target entry by the mode, keeps the lap,
// loads and renders the picture, and reports on the status line.
class Navigation {
  public:
    Navigation(Session& session, ViewState& state, imaging::IGflAx& gfl, ViewerWindow& window)
        : session_(session), state_(state), gfl_(gfl), window_(window) {}

    void ShowPicture(std::uint8_t mode);

  private:
    std::int32_t Target(std::uint8_t mode) const;
    std::int32_t RandomTarget() const;
    void Report(const std::string& text1, const std::string& text2);

    Session& session_;
    ViewState& state_;
    imaging::IGflAx& gfl_;
    ViewerWindow& window_;
};

}  // namespace korvane
