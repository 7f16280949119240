#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <cstdint>
#include <string>

namespace korvane {

// The status line, as the concerns report on it.
class MessageLine {
  public:
    virtual ~MessageLine() = default;
    // Composes and sets the status line.
    virtual void ShowMessage(std::uint8_t code, const std::string& text1,
                             const std::string& text2) = 0;
};

// What navigation and rendering need of the main window.
class ViewerWindow : public MessageLine {
  public:
    // The client area in pixels.
    virtual QSize ClientSize() const = 0;
    // Whether the image control holds a picture; removing it leaves the black background.
    virtual bool HasPicture() const = 0;
    virtual void ClearPicture() = 0;
    // Puts picture into the image control at its own size, its top-left corner at topLeft.
    virtual void PlacePicture(const QImage& picture, QPoint topLeft) = 0;
    // The modal box that announces the last picture of a lap.
    virtual void AnnounceLastFile() = 0;
};

}  // namespace korvane
