// Tests of the oscillator unit.
#include <gtest/gtest.h>
