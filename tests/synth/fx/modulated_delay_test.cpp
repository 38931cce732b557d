// Tests of fx/modulated_delay.
#include <gtest/gtest.h>
