#include "ui/window_icon.h"

#include <QPixmap>

#include "ui/image_decoder.h"

// The PNG bytes of assets/icons/qlt-player-256.png, embedded by the build.
extern "C" const unsigned char qlt_icon_png[];
extern "C" const unsigned int qlt_icon_png_size;

namespace qlt {

QIcon windowIcon() {
  const QImage image = decodePng(qlt_icon_png, qlt_icon_png_size);
  if (image.isNull()) return QIcon();
  return QIcon(QPixmap::fromImage(image));
}

}  // namespace qlt
