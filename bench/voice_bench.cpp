// Benchmarks of the voice units.
#include <benchmark/benchmark.h>
