// Cost of the expiration column of the largest page: one formatExpiration
// per row, over times a minute apart as the service's own list has them.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/license_rows.h"
#include "commands/list_cells.h"

namespace {

void BM_FormatExpiration(benchmark::State& state) {
  const std::vector<std::string> times = bench::expiration_times(bench::kLargestPageRows);
  for (auto _ : state) {
    for (const std::string& t : times) benchmark::DoNotOptimize(formatExpiration(t));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * times.size()));
}
BENCHMARK(BM_FormatExpiration)->Unit(benchmark::kMicrosecond);

void BM_ParseRfc3339(benchmark::State& state) {
  const std::vector<std::string> times = bench::expiration_times(bench::kLargestPageRows);
  for (auto _ : state) {
    for (const std::string& t : times) benchmark::DoNotOptimize(parse_rfc3339(t));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * times.size()));
}
BENCHMARK(BM_ParseRfc3339)->Unit(benchmark::kMicrosecond);

}  // namespace
