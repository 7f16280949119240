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
// first). A grey profile takes the picture as grey (R = G = B) and converts its greys. Nothing
// happens when icc is empty, cannot be read, describes neither RGB nor grey colours, or describes
// the target's own colours. The work for a pair of profiles is prepared once and kept.
void ConvertToTarget(QImage& image, const std::string& icc);

// Turns a 32-bit picture whose pixels hold CMYK samples (C, M, Y, K in memory order, as libjpeg
// gives them; inverted: 255 means no ink, as Adobe's encoders store them) into opaque 32-bit RGB in
// place: through icc to the target's colours when icc is a CMYK profile, else by the usual rule
// (each colour is what its ink and the black leave of white), as sRGB.
void CmykToTarget(QImage& image, const std::string& icc, bool inverted);

}  // namespace korvane::imaging
