/*
 * Builds the window icon from PNG images linked into the program at five sizes, decoding each and
 * adding it to one QIcon.
 */
#include "ui/window_icon.h"

#include <QPixmap>

#include "ui/image_decoder.h"

// The PNG bytes of assets/icons/qlt-player-N.png, embedded by the build.
#define QLT_ICON(size)                                    \
  extern "C" const unsigned char qlt_icon_##size##_png[]; \
  extern "C" const unsigned int qlt_icon_##size##_png_size;
// Each use declares the C symbols for one size's bytes and byte count.
QLT_ICON(16)
QLT_ICON(32)
QLT_ICON(48)
QLT_ICON(64)
QLT_ICON(128)
#undef QLT_ICON

namespace qlt {
namespace {

struct IconImage {
  const unsigned char* bytes;
  unsigned int size;
};

}  // namespace

QIcon windowIcon() {
  const IconImage images[] = {
      {qlt_icon_16_png, qlt_icon_16_png_size},   {qlt_icon_32_png, qlt_icon_32_png_size},
      {qlt_icon_48_png, qlt_icon_48_png_size},   {qlt_icon_64_png, qlt_icon_64_png_size},
      {qlt_icon_128_png, qlt_icon_128_png_size},
  };
  QIcon icon;
  for (const IconImage& image : images) {
    const QImage decoded = decodePng(image.bytes, image.size);
    // A size that fails to decode is left out, so the icon may hold fewer sizes.
    if (!decoded.isNull()) icon.addPixmap(QPixmap::fromImage(decoded));
  }
  return icon;
}

}  // namespace qlt
