// Benchmarks of the filter units.
#include <benchmark/benchmark.h>
