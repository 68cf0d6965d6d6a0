// Writing and reading a large profile: 1,000 best scores and 50 vehicles
// (goal: each well under a millisecond).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "core/PlayerDataFormat.h"

namespace {

// Builds one profile with fixed contents and times PlayerDataFormat turning it into bytes and
// back. Both benchmarks prepare their input before the timed loop, and the reader takes the
// writer's own output, so a change to Write also changes what BM_ReadProfile measures. Fixed ids
// and values derived from the loop counters give the same profile in each run, which keeps timings
// and file_bytes comparable.
cragway::PlayerData LargeProfile() {
  cragway::PlayerData p;
  p.guid = *cragway::Guid::Parse("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
  p.deviceUuid = *cragway::Guid::Parse("a1b2c3d4-e5f6-4789-abcd-ef0123456789");
  p.nick = "Benchmark driver";
  char name[32];
  for (int32_t v = 0; v < 50; ++v) {
    std::snprintf(name, sizeof name, "vehicle%02d", static_cast<int>(v));
    p.unlockedVehicles->push_back(name);
    (*p.equippedUpgradeLevels)[name] = {1 + v % 5, 2, 3, 4};
    (*p.availableUpgradeLevels)[name] = {5, 5, 5, 5};
    (*p.totalDistances)[name] = 1000 * v;
  }
  for (int32_t l = 0; l < 1000; ++l) {
    // The running number l is part of each name, so the 1,000 keys stay distinct: l = 999 gives
    // world49_level999, which fits the 32-byte buffer.
    std::snprintf(name, sizeof name, "world%02d_level%03d", static_cast<int>(l / 20), static_cast<int>(l));
    cragway::PlayerData::Score s(0.5f + static_cast<float>(l % 50) / 100.0f, l % 2 == 0, 100 + l, 30.0f + static_cast<float>(l) * 0.1f);
    s.Rank = l % 100;
    (*p.bestScores)[name] = s;
  }
  return p;
}

void BM_WriteProfile(benchmark::State& state) {
  const cragway::PlayerData profile = LargeProfile();
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> out = cragway::PlayerDataFormat::Write(profile);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteProfile)->Unit(benchmark::kMicrosecond);

void BM_ReadProfile(benchmark::State& state) {
  const std::vector<uint8_t> file = cragway::PlayerDataFormat::Write(LargeProfile());
  for (auto _ : state) {
    cragway::PlayerData p = cragway::PlayerDataFormat::Read(file);
    benchmark::DoNotOptimize(p.coins);
  }
  state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_ReadProfile)->Unit(benchmark::kMicrosecond);

}  // namespace
