#pragma once

#include <QImage>
#include <QImageIOHandler>
#include <cstdint>

// The component's pixel work on whole bitmaps.
namespace korvane::imaging {

// A 32-bit RGB image of the given size; a large one on memory that asks the system for huge pages
// before it is first touched (a 24-megapixel photo otherwise spends more time faulting in fresh
// pages than decoding). A null image when memory runs out.
QImage NewTrueColourImage(int width, int height);

// The size that fits width x height with the aspect ratio of size kept, never larger than size.
QSize FitWithin(QSize size, int width, int height);

// The picture reduced to fit box (when box is valid and the picture does not fit it already).
QImage ReducedToFit(QImage image, QSize box);

// The orientation a photo's EXIF data asks for applied: mirror and flip first, then the quarter
// turn (as Qt's own readers do); the three-quarter turn on its own.
QImage Oriented(QImage image, QImageIOHandler::Transformations turn);

// Resampled to exactly width x height; a reduction averages the source pixels each target pixel
// covers. A null image when memory runs out. An image handed over whole (nobody else holds it)
// may be used up as working memory.
QImage ResizeSmooth(QImage image, int width, int height);

// A row of width CMYK pixels (C, M, Y, K bytes; inverted: 255 means no ink, as Adobe's encoders
// store them) made 32-bit RGB in place by the usual rule: each colour is what its ink and the
// black leave of white, opaque.
void CmykRowToRgb(unsigned char* row, int width, bool inverted);

// AX_Binary, AX_Grey, AX_Colors or AX_TrueColors.
std::int32_t TypeOf(const QImage& image);

// 32-bit RGB (alpha kept where the picture has it).
QImage ToTrueColour(const QImage& image);

// Unsharp masking with a 3 x 3 neighbourhood: each colour channel moves away from the mean of its
// eight neighbours by strength percent of the difference (strength 30: 0.3 of it), so edges are
// crisped by a pixel's width and no wider, which keeps halos out. A bitmap of another format is
// first made true colour.
void SharpenInPlace(QImage& image, int strength);

}  // namespace korvane::imaging
