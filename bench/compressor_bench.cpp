// Benchmarks of the compressor.
#include <benchmark/benchmark.h>
