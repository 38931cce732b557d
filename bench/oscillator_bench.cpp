// Benchmarks of the oscillator units.
#include <benchmark/benchmark.h>
