// Tests of the lfo unit.
#include <gtest/gtest.h>
