/*
 * Reduces the pose of a vehicle at each fixed step to sparse byte-sized differences, and turns
 * these back into motion. The recorder measures against the sum of the samples it has written, not
 * against the last true pose, so whatever a sample could not hold is part of the next difference.
 * The player adds up the same samples from the same origin. Begin and Init set that origin and
 * must come before the first Step.
 */
#include "ghosts/GhostTrack.h"

#include <algorithm>

namespace cragway {

namespace {
int64_t Limit(int64_t v) { return std::clamp<int64_t>(v, -127, 127); }
bool Exceeds(int64_t v) { return v > 127 || v < -127; }
}  // namespace

void GhostTrackRecorder::Begin(GhostFile& file, const GhostPosition& start) {
  savedPosition = start;
  file.OriginX = static_cast<int32_t>(start.x);
  file.OriginY = static_cast<int32_t>(start.y);
  file.OriginR = static_cast<int32_t>(start.r);
}

void GhostTrackRecorder::Step(GhostFile& file, int64_t frame, const GhostPosition& now) {
  const int64_t frames = frame - savedFrame;
  const GhostPosition d = now - savedPosition;
  bool take;
  if (frames <= 3) {
    take = Exceeds(d.x) || Exceeds(d.y) || Exceeds(d.r);
  } else {
    // Jitter of one hundredth is ignored, but the difference is taken from the last sample, so a
    // slow drift is recorded once it reaches 2.
    const bool resting = d.r == 0 && d.x >= -1 && d.x <= 1 && d.y >= -1 && d.y <= 1 && frames != 127;
    take = !resting;
  }
  if (!take) return;
  // frames never exceeds 127: a resting vehicle is sampled at 127 exactly.
  const GhostPosition limited{Limit(d.x), Limit(d.y), Limit(d.r)};
  file.Add(static_cast<int8_t>(std::min<int64_t>(frames, 127)), static_cast<int8_t>(limited.x),
           static_cast<int8_t>(limited.y), static_cast<int8_t>(limited.r));
  savedFrame = frame;
  // Advances by what was written, not to `now`: for a jump of 200, 127 is stored and the remaining
  // 73 shows up in the next step's difference.
  savedPosition = savedPosition + limited;
}

// A pause of 300 steps becomes samples of 127, 127 and 46 frames. The recorder's own frame count
// is not touched, so the pause comes on top of the recorded time.
void GhostTrackRecorder::Freeze(GhostFile& file, float seconds, float fixedStep) {
  if (fixedStep <= 0) return;
  int64_t n = static_cast<int64_t>(seconds / fixedStep);
  while (n > 0) {
    const int64_t k = std::min<int64_t>(n, 127);
    file.Add(static_cast<int8_t>(k), 0, 0, 0);
    n -= k;
  }
}

void GhostTrackPlayer::Init(const GhostFile& file) {
  savedPosition = {file.OriginX, file.OriginY, file.OriginR};
  savedFrame = 0;
  restoredPosition = {static_cast<float>(file.OriginX) / 100.0f, static_cast<float>(file.OriginY) / 100.0f, 0.0f};
  restoredRotation = static_cast<float>(file.OriginR);
  stepPosition = {};
  stepRotation = 0;
}

bool GhostTrackPlayer::Step(GhostFile& file, int64_t frame) {
  bool going = true;
  // A sample is read only when the previous one has run out. With 4 frames and dx 40, frame 1 sets
  // the pose to 0.4 past the old one and the step to 0.1, so frames 1 to 4 show 0.5, 0.6, 0.7 and
  // 0.8; frame 5 reads the next sample.
  if (frame > savedFrame) {
    if (auto s = file.Get()) {
      // A recording never writes fewer than 1 frame; a damaged file's 0 or
      // negative count plays as one frame rather than dividing by zero or
      // running the clock backwards.
      const int64_t n = std::max<int64_t>((*s)[0], 1);
      const int64_t dx = (*s)[1], dy = (*s)[2], dr = (*s)[3];
      savedPosition = savedPosition + GhostPosition{dx, dy, dr};
      savedFrame += n;
      restoredPosition = {static_cast<float>(savedPosition.x) / 100.0f, static_cast<float>(savedPosition.y) / 100.0f,
                          0.0f};
      restoredRotation = static_cast<float>(savedPosition.r);
      const float nf = static_cast<float>(n);
      stepPosition = {static_cast<float>(dx) / (nf * 100.0f), static_cast<float>(dy) / (nf * 100.0f), 0.0f};
      stepRotation = static_cast<float>(dr) / nf;
    } else {
      going = false;
    }
  }
  restoredPosition += stepPosition;
  restoredRotation += stepRotation;
  return going;
}

}  // namespace cragway
