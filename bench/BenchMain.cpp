// Shared benchmark entry point: registers the libraries a benchmark links,
// then runs Google Benchmark as its own main would.
#include <benchmark/benchmark.h>

#include "tests/support/RegisterLinked.h"

int main(int argc, char** argv) {
  cragway::test::RegisterLinkedLibraries();
  ::benchmark::Initialize(&argc, argv);
  if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
