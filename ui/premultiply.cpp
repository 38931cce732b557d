/*
 * Prepares the skin for per-pixel alpha display and, where no compositor blends alpha, for a
 * shaped window. premultiply scales colour bytes in place and relabels the image as premultiplied;
 * alphaMask cuts a one-bit shape from the alpha channel; compositorRuns asks the X server whether
 * a compositing manager owns its screen's selection.
 */
#include "ui/premultiply.h"

#include <QtGui/qguiapplication_platform.h>

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "synth/dsp/math.h"
#include "synth/fp_mode.h"

// After the Qt headers: X's own headers define names Qt uses.
#include <xcb/xcb.h>

namespace qlt {

bool premultiply(QImage& image) {
  if (image.isNull() || image.depth() != 32) return false;
  float table[256];
  // Entry a holds a ÷ 255, computed in double and stored as float, so every pixel of that alpha
  // uses the same factor.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<float>(i / 255.0);
  FpModeGuard fpMode;  // the conversions round to nearest, ties to even
  for (int y = 0; y < image.height(); ++y) {
    uint8_t* p = image.scanLine(y);  // bytes B, G, R, A on a little-endian machine
    for (int x = 0; x < image.width(); ++x, p += 4) {
      const uint8_t alpha = p[3];
      // A factor of 1 would leave the bytes unchanged, so opaque pixels are skipped.
      if (alpha == 255) continue;
      for (int k = 0; k < 3; ++k) {
        // Example: c = 200 and a = 128 give 200 × 0.50196 ≈ 100.39, which rounds to 100.
        p[k] = static_cast<uint8_t>(roundToInt(static_cast<float>(p[k]) * table[alpha]));
      }
    }
  }
  if (image.format() == QImage::Format_ARGB32) {
    // This only changes the format tag and does not convert pixels, so the bytes scaled above are
    // read as premultiplied.
    image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
  }
  return true;
}

QImage alphaMask(const QImage& image, int threshold) {
  if (image.isNull() || image.depth() != 32) return QImage();
  QImage mask(image.size(), QImage::Format_Mono);
  mask.setColor(0, qRgb(255, 255, 255));
  mask.setColor(1, qRgb(0, 0, 0));
  // Colour 1 is black and colour 0 white, so the mask starts all outside and only pixels passing
  // the threshold are set.
  mask.fill(0);
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(row[x]) >= threshold) mask.setPixel(x, y, 1);
    }
  }
  return mask;
}

// A compositing manager owns the selection _NET_WM_CM_Sn of the screen n it composites.
bool compositorRuns() {
  // There is no X11 interface on other platforms, so the result there is false.
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return false;
  char* host = nullptr;
  int display = 0, screen = 0;
  // A null name parses the DISPLAY variable; if parsing fails, screen 0 is asked about.
  if (!xcb_parse_display(nullptr, &host, &display, &screen)) screen = 0;
  std::free(host);
  const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
  // Screen 0 gives "_NET_WM_CM_S0"; the 1 asks only for an atom that already exists.
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.c_str()),
      nullptr);
  if (!atom) return false;
  xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
  const bool owned = owner && owner->owner != XCB_NONE;
  std::free(owner);
  // Each xcb reply is allocated by xcb and released with free, which also accepts a null owner
  // reply.
  std::free(atom);
  return owned;
}

}  // namespace qlt
