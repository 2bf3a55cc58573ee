// Cost of aligning the license table of the largest page that fits in one
// reply (about 48,000 rows), without a service.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/license_rows.h"
#include "util/table_writer.h"

namespace {

void BM_TableRender(benchmark::State& state) {
  const std::string rows = bench::license_rows(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    TableWriter table;
    table.add(rows);
    std::string out;
    table.render_into(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rows.size()));
}
BENCHMARK(BM_TableRender)->Arg(10)->Arg(bench::kLargestPageRows)->Unit(benchmark::kMicrosecond);

void BM_DisplayWidth(benchmark::State& state) {
  const std::string rows = bench::license_rows(bench::kLargestPageRows);
  for (auto _ : state) benchmark::DoNotOptimize(display_width(rows));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rows.size()));
}
BENCHMARK(BM_DisplayWidth)->Unit(benchmark::kMicrosecond);

}  // namespace
