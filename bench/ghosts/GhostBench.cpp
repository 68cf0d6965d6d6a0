// Ghost tracks at their largest (30,000 samples): recording a ride, encoding
// the file, reading it back and replaying it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "ghosts/GhostFile.h"
#include "ghosts/GhostTrack.h"

using namespace cragway;

namespace {

constexpr int64_t kSteps = 120000;  // 4 steps per sample fill the track

// A vehicle moving 3 grid units per step with a slow wobble.
const std::vector<GhostPosition>& Ride() {
  static const std::vector<GhostPosition> poses = [] {
    std::vector<GhostPosition> v;
    for (int64_t k = 0; k <= kSteps; ++k)
      v.push_back({3 * k, static_cast<int64_t>(200.0 * std::sin(static_cast<double>(k) * 0.01)), (k / 40) % 360});
    return v;
  }();
  return poses;
}

GhostFile Recorded() {
  GhostFile f;
  f.Vehicle = "rover";
  GhostTrackRecorder rec;
  rec.Begin(f, Ride()[0]);
  for (int64_t k = 1; k <= kSteps; ++k) rec.Step(f, k, Ride()[static_cast<size_t>(k)]);
  return f;
}

// The recorder's work over a whole ride (120,000 fixed steps).
void BM_RecordRide(benchmark::State& state) {
  Ride();
  for (auto _ : state) {
    GhostFile f = Recorded();
    benchmark::DoNotOptimize(f.count);
  }
  state.counters["ns_per_step"] = benchmark::Counter(static_cast<double>(kSteps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert) ;
}
BENCHMARK(BM_RecordRide)->Unit(benchmark::kMicrosecond);

// Writing 30,000 samples and encoding the file.
void BM_RecordSamplesAndEncode(benchmark::State& state) {
  for (auto _ : state) {
    GhostFile f;
    f.Vehicle = "rover";
    for (int i = 0; i < 30000; ++i) f.Add(4, static_cast<int8_t>(i & 63), -3, 1);
    benchmark::DoNotOptimize(f.bytes().data());
  }
}
BENCHMARK(BM_RecordSamplesAndEncode)->Unit(benchmark::kMicrosecond);

// Reading the file and taking every sample.
void BM_ReadAndDecode(benchmark::State& state) {
  const std::vector<uint8_t> bytes = Recorded().bytes();
  for (auto _ : state) {
    GhostFile g;
    g.ReadBytes(bytes);
    GhostPosition p{g.OriginX, g.OriginY, g.OriginR};
    while (auto s = g.Get()) p = p + GhostPosition{(*s)[1], (*s)[2], (*s)[3]};
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_ReadAndDecode)->Unit(benchmark::kMicrosecond);

// Replaying the whole ride step by step (120,000 fixed steps).
void BM_PlayBackRide(benchmark::State& state) {
  const std::vector<uint8_t> bytes = Recorded().bytes();
  for (auto _ : state) {
    GhostFile g;
    g.ReadBytes(bytes);
    GhostTrackPlayer p;
    p.Init(g);
    int64_t frame = 1;
    while (p.Step(g, frame)) ++frame;
    benchmark::DoNotOptimize(p.restoredPosition);
  }
}
BENCHMARK(BM_PlayBackRide)->Unit(benchmark::kMicrosecond);

}  // namespace
