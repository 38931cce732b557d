// Tests of the filter unit.
#include <gtest/gtest.h>
