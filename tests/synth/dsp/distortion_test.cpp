// Tests of the distortion unit.
#include <gtest/gtest.h>
