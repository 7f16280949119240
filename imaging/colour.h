#pragma once

#include <QImage>
#include <string>

// Colour management: a picture that carries an ICC profile of its own is brought to the colours of
// the screen (sRGB, or the profile the desktop publishes for it). A picture without one is taken as
// sRGB already.
namespace korvane::imaging {

// The profile pictures are converted to; empty: sRGB. Safe from any thread; pictures converted
// from now on take the new one.
void SetTargetProfile(const std::string& icc);

// Converts a 32-bit RGB picture in place from the colours of the ICC profile icc to the target's,
// perceptual intent: RGB32 or ARGB32, alpha as it is (a premultiplied picture is made ARGB32
// first). Nothing happens when icc is empty, cannot be read, describes no RGB colours, or describes
// the target's own colours. The work for a pair of profiles is prepared once and kept.
void ConvertToTarget(QImage& image, const std::string& icc);

}  // namespace korvane::imaging
