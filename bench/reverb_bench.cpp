// Benchmarks of the reverb.
#include <benchmark/benchmark.h>
