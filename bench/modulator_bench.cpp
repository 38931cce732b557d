// Benchmarks of the modulator units.
#include <benchmark/benchmark.h>
