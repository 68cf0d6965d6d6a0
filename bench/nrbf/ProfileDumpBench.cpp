// The support dump (--dump-profile) of a settings store with many keys and a
// profile with many scores (goal: linear in the number of keys; 200,000
// settings keys in well under a second).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/ProfileDump.h"
#include "engine/core/Application.h"
#include "engine/storage/PlayerPrefs.h"

namespace {

void BM_DumpProfileSettingsKeys(benchmark::State& state) {
  const std::string dir = (std::filesystem::temp_directory_path() / "cragway-dump-bench").string();
  std::filesystem::remove_all(dir);
  engine::Application::setPersistentDataPath(dir);
  engine::PlayerPrefs::Reload();
  for (int64_t i = 0; i < state.range(0); ++i) engine::PlayerPrefs::SetInt("key" + std::to_string(i), static_cast<int>(i));
  engine::PlayerPrefs::Save();
  size_t bytes = 0;
  for (auto _ : state) {
    engine::PlayerPrefs::Reload();  // as a fresh process: read the store from the file
    std::string dump = cragway::DumpStoredProfile();
    bytes = dump.size();
    benchmark::DoNotOptimize(dump.data());
  }
  state.counters["dump_bytes"] = static_cast<double>(bytes);
  state.SetComplexityN(state.range(0));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DumpProfileSettingsKeys)
    ->RangeMultiplier(4)
    ->Range(3125, 200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
