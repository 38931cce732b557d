// Tests of fx/compressor.
#include <gtest/gtest.h>
