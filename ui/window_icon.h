// The player's icon, compiled into the program so the window shows it wherever it is run from.
#pragma once

#include <QIcon>

namespace qlt {

// The icon drawn by assets/draw_icon.py at 16, 32, 48, 64 and 128 px, each size drawn for
// itself so small ones stay crisp. The larger drawings are left out: the window manager gets
// every size in one X request, which holds at most 256 KiB, and the 256 px image alone fills
// it. A null icon only if none of the embedded images decodes.
QIcon windowIcon();

}  // namespace qlt
