// The images and the display font compiled into the program (see assets/).
#pragma once

#define QLT_EMBEDDED(name)               \
  extern "C" const unsigned char name[]; \
  extern "C" const unsigned int name##_size;

QLT_EMBEDDED(qlt_skin_png)
QLT_EMBEDDED(qlt_close_png)
QLT_EMBEDDED(qlt_play_indicator_jpg)
QLT_EMBEDDED(qlt_pause_indicator_jpg)
QLT_EMBEDDED(qlt_stop_indicator_jpg)
QLT_EMBEDDED(qlt_open_button_jpg)
QLT_EMBEDDED(qlt_pause_button_jpg)
QLT_EMBEDDED(qlt_stop_button_jpg)
QLT_EMBEDDED(qlt_display_font_ttf)
QLT_EMBEDDED(qlt_demo_qlt)

#undef QLT_EMBEDDED
