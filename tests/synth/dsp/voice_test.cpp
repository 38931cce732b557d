// Tests of the voice unit.
#include <gtest/gtest.h>
