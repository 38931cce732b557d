// Benchmarks of the delay.
#include <benchmark/benchmark.h>
