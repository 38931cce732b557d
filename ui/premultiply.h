// Preparing a 32-bit image with straight alpha for display with per-pixel alpha: each colour
// byte of a pixel that is not opaque is scaled by its alpha. And, for displays where nothing
// blends a window's alpha, the image's shape as a mask.
#pragma once

#include <QImage>

namespace qlt {

// Scales, in place, the three colour bytes c of every pixel with alpha a below 255 to
// round(c × (a ÷ 255)) — a single-precision product of c and the table entry a ÷ 255,
// rounded to nearest with ties to even. Opaque pixels stay as they are. Afterwards the image
// is reinterpreted as premultiplied. Returns false, changing nothing, for an image that is
// null or not 32 bits deep.
bool premultiply(QImage& image);

// The pixels of a 32-bit image whose alpha is at least `threshold` (0-255), as a one-bit image
// of the same size: bit 1 (black) where a pixel is kept, 0 (white) elsewhere. A null image for
// an image that is null or not 32 bits deep.
QImage alphaMask(const QImage& image, int threshold);

// Whether a compositing manager blends windows' alpha on the X display the application shows
// on; false on any other platform.
bool compositorRuns();

}  // namespace qlt
