// Tests of fx/reverb.
#include <gtest/gtest.h>
