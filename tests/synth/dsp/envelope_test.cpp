// Tests of the envelope unit.
#include <gtest/gtest.h>
