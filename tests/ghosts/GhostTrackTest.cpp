// Recorder sampling sequences, freezes and playback positions.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "ghosts/GhostTrack.h"

using namespace cragway;

namespace {

using Sample = std::array<int, 4>;

// Reads through a copy made from the bytes, so it starts at the first sample and does not move the
// cursor of the recorded file. The copy's Get returns empty at the end, which stops the loop.
std::vector<Sample> SamplesOf(GhostFile& recorded) {
  GhostFile copy;
  copy.ReadBytes(recorded.bytes());
  std::vector<Sample> out;
  while (auto s = copy.Get()) out.push_back({(*s)[0], (*s)[1], (*s)[2], (*s)[3]});
  return out;
}

// Records `steps` fixed steps of a chassis whose pose at step k is pose(k).
template <class Pose>
std::vector<Sample> Record(int steps, Pose pose) {
  GhostFile f;
  f.Vehicle = "v";
  GhostTrackRecorder rec;
  // Begin takes the pose at step 0 as the origin, so the steps that follow are numbered from 1.
  rec.Begin(f, pose(0));
  for (int k = 1; k <= steps; ++k) rec.Step(f, k, pose(k));
  return SamplesOf(f);
}

TEST(GhostRecorder, SamplingSequences) {
  // Expected samples are {steps, x, y, rotation}, with the changes since the previous sample. The
  // poses are plain function pointers, which works because the lambdas capture nothing.
  struct Case {
    const char* name;
    int steps;
    GhostPosition (*pose)(int);
    std::vector<Sample> expected;
  } cases[] = {
      {"StandingStill", 254, [](int) { return GhostPosition{500, 20, 0}; }, {{127, 0, 0, 0}, {127, 0, 0, 0}}},
      {"TwoPerStep", 12, [](int k) { return GhostPosition{2 * k, 0, 0}; }, {{4, 8, 0, 0}, {4, 8, 0, 0}, {4, 8, 0, 0}}},
      {"HundredPerStep", 6, [](int k) { return GhostPosition{100 * k, 0, 0}; },
       {{2, 127, 0, 0}, {1, 127, 0, 0}, {1, 127, 0, 0}, {2, 127, 0, 0}}},
      {"ThirtyFivePerStep", 8, [](int k) { return GhostPosition{35 * k, 0, 0}; }, {{4, 127, 0, 0}, {4, 127, 0, 0}}},
      {"Wrap359To1", 4, [](int k) { return GhostPosition{0, 0, k < 4 ? 359 : 1}; }, {{4, 0, 0, 2}}},
      {"SmallJitterRests", 127, [](int k) { return GhostPosition{k % 2, -(k % 2), 0}; }, {{127, 1, -1, 0}}},
  };
  // HundredPerStep traced: step 2 is 200 away, so 127 is written and 73 carried. Step 3 is at 173
  // and step 4 at 146, so both write 127 after a single step. Step 5 is at 119, which still fits,
  // so the next sample comes at step 6 with 219 cut to 127.
  for (const auto& c : cases) EXPECT_EQ(Record(c.steps, c.pose), c.expected) << c.name;
}

TEST(GhostRecorder, CarriesTheCutOffRemainder) {
  GhostFile f;
  f.Vehicle = "v";
  GhostTrackRecorder rec;
  rec.Begin(f, {0, 0, 0});
  for (int k = 1; k <= 4; ++k) rec.Step(f, k, {35 * k, 0, 0});
  // The saved position moves by what was written, not to the real pose. Later samples are measured
  // from it, so the cut-off part is caught up and the error does not build up.
  EXPECT_EQ(rec.savedPosition.x, 127) << "140 was limited to 127; 13 stay for the next sample";
  EXPECT_EQ(f.OriginX, 0);
}

TEST(GhostRecorder, FreezeWritesStillSamples) {
  struct Case {
    float step;
    std::vector<Sample> expected;
  } cases[] = {{0.02f, {{100, 0, 0, 0}}}, {0.01f, {{127, 0, 0, 0}, {73, 0, 0, 0}}}};
  for (const auto& c : cases) {
    GhostFile f;
    f.Vehicle = "v";
    GhostTrackRecorder::Freeze(f, 2.0f, c.step);
    EXPECT_EQ(SamplesOf(f), c.expected) << c.step;
  }
}

TEST(GhostPlayer, PoseAdvancesPerStepFromTheNewestSample) {
  GhostFile rec;
  rec.Vehicle = "v";
  rec.OriginX = 1000;
  rec.OriginY = 200;
  rec.OriginR = 10;
  rec.Add(4, 8, 0, 0);
  rec.Add(2, 4, -2, 6);
  GhostFile f;
  f.ReadBytes(rec.bytes());
  GhostTrackPlayer p;
  p.Init(f);
  EXPECT_FLOAT_EQ(p.restoredPosition.x, 10.0f);
  // At frame 5 the pose restarts from the second sample's end (10.12) plus one
  // of its steps, not from where the first sample's steps had led.
  const float expectedX[] = {10.10f, 10.12f, 10.14f, 10.16f, 10.14f, 10.16f};
  for (int frame = 1; frame <= 6; ++frame) {
    ASSERT_TRUE(p.Step(f, frame));
    EXPECT_NEAR(p.restoredPosition.x, expectedX[frame - 1], 1e-5) << "frame " << frame;
    if (frame == 4) {
      EXPECT_EQ(p.savedFrame, 4) << "the second sample is read at frame 5";
    }
  }
  // The second sample ends at y 1.98 and 16 degrees. Two frames add -0.01 and 3 degrees each: 1.96
  // and 22.
  EXPECT_NEAR(p.restoredPosition.y, 1.96f, 1e-5);
  EXPECT_NEAR(p.restoredRotation, 22.0f, 1e-5);
  EXPECT_FALSE(p.Step(f, 7)) << "the track is over";
}

TEST(GhostPlayer, PlaybackMatchesTheRecordersSavedPositions) {
  GhostFile f;
  f.Vehicle = "v";
  GhostTrackRecorder rec;
  rec.Begin(f, {0, 0, 0});
  std::vector<GhostPosition> saved;
  int64_t lastCount = 0;
  for (int k = 1; k <= 300; ++k) {
    // x speeds up to about 85 hundredths per step, so samples meet the 127 limit and carry
    // remainders, while the rotation passes 360 several times.
    rec.Step(f, k, {k * k / 7, -3 * k, (k * 5) % 360});
    if (f.count != lastCount) {
      saved.push_back(rec.savedPosition);
      lastCount = f.count;
    }
  }
  GhostFile back;
  back.ReadBytes(f.bytes());
  GhostTrackPlayer p;
  p.Init(back);
  size_t seen = 0;
  // Runs past the 300 recorded steps so that the last sample is reached too; Step returns false
  // when the track is over. Matches are counted in order, so a skipped or altered position leaves
  // seen short of the total.
  for (int frame = 1; frame <= 400 && p.Step(back, frame); ++frame)
    if (seen < saved.size() && p.savedPosition == saved[seen]) ++seen;
  EXPECT_EQ(seen, saved.size());
}

}  // namespace
