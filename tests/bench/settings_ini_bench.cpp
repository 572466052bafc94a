// Reading the settings file at the store's largest size (1 MiB), as plain
// lines and as one value continued over every line with a trailing
// backslash: the two must cost about the same per byte.
//
//   vimbo-bench-settings-ini [--benchmark_...]
#include <benchmark/benchmark.h>

#include <string>

#include "core/settings_ini.h"

namespace vimbo {
namespace {

constexpr std::size_t kFileSize = 1 << 20;

std::string FileOf(const std::string& line) {
  std::string bytes = "[VimboColor]\nColorMode=1\n[Other]\nk=";
  while (bytes.size() + line.size() < kFileSize) bytes += line;
  return bytes + "end\n";
}

void Read(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    IniFile file = IniFile::Parse(bytes);
    benchmark::DoNotOptimize(file);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void PlainLines(benchmark::State& state) { Read(state, FileOf("abcdefgh\nk=")); }
void ContinuedLines(benchmark::State& state) { Read(state, FileOf("abcdefgh\\\n")); }
void ContinuedShortLines(benchmark::State& state) { Read(state, FileOf("a\\\n")); }
void ContinuedBackslashRuns(benchmark::State& state) { Read(state, FileOf("\\\\\\\n")); }

BENCHMARK(PlainLines)->Unit(benchmark::kMillisecond);
BENCHMARK(ContinuedLines)->Unit(benchmark::kMillisecond);
BENCHMARK(ContinuedShortLines)->Unit(benchmark::kMillisecond);
BENCHMARK(ContinuedBackslashRuns)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vimbo

BENCHMARK_MAIN();
