// Tests of fx/channel_strip.
#include <gtest/gtest.h>
