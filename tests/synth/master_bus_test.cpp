// Tests of master_bus.
#include <gtest/gtest.h>
