// Benchmarks of the mix.
#include <benchmark/benchmark.h>
