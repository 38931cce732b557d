#include "ui/premultiply.h"

#include <cstdint>

#include "synth/dsp/math.h"
#include "synth/fp_mode.h"

namespace qlt {

bool premultiply(QImage& image) {
  if (image.isNull() || image.depth() != 32) return false;
  float table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<float>(i / 255.0);
  FpModeGuard fpMode;  // the conversions round to nearest, ties to even
  for (int y = 0; y < image.height(); ++y) {
    uint8_t* p = image.scanLine(y);  // bytes B, G, R, A on a little-endian machine
    for (int x = 0; x < image.width(); ++x, p += 4) {
      const uint8_t alpha = p[3];
      if (alpha == 255) continue;
      for (int k = 0; k < 3; ++k) {
        p[k] = static_cast<uint8_t>(roundToInt(static_cast<float>(p[k]) * table[alpha]));
      }
    }
  }
  if (image.format() == QImage::Format_ARGB32) {
    image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
  }
  return true;
}

}  // namespace qlt
