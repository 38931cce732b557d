// The entry point every fuzz target defines: libFuzzer calls it with each input, and the replay
// programs call it once for each file they are given.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
