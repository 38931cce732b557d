// The player's icon, compiled into the program so the window shows it wherever it is run from.
#pragma once

#include <QIcon>

namespace qlt {

// The 256 x 256 icon drawn by assets/draw_icon.py; the window manager scales it for title bars
// and task lists. A null icon only if the embedded bytes do not decode.
QIcon windowIcon();

}  // namespace qlt
