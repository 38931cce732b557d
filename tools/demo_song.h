// The demo song, compiled into the program.
#pragma once

extern "C" const unsigned char qlt_demo_qlt[];
extern "C" const unsigned int qlt_demo_qlt_size;
