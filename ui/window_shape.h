// The panel's shape for displays where nothing blends a window's alpha: a mask cut from the
// skin's alpha, and whether a compositing manager runs at all.
#pragma once

#include <QImage>

namespace qlt {

// The pixels of a 32-bit image whose alpha is at least `threshold` (0-255), as a one-bit image
// of the same size: bit 1 (black) where a pixel is kept, 0 (white) elsewhere. A null image for
// an image that is null or not 32 bits deep.
QImage alphaMask(const QImage& image, int threshold);

// Whether a compositing manager blends windows' alpha on the X display the application shows
// on; false on any other platform.
bool compositorRuns();

}  // namespace qlt
