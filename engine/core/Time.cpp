/*
 * Serves the static clock values of Time, choosing between the fixed and the frame clock by
 * inFixedStep_, and keeps the start point from which real time is counted.
 */
#include "engine/core/Time.h"

#include <chrono>

namespace engine {
namespace {
using Clock = std::chrono::steady_clock;
Clock::time_point g_start = Clock::now();
}  // namespace

float Time::deltaTime() { return inFixedStep_ ? fixedDelta_ : delta_; }

double Time::time() { return inFixedStep_ ? fixedTime_ : time_; }

void Time::setFixedDeltaTime(float seconds) {
  if (seconds > 0) fixedDelta_ = seconds;
}

void Time::setTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }

double Time::realtimeSinceStartup() {
  if (simulatedClock_) return simulatedRealtime_;
  return std::chrono::duration<double>(Clock::now() - g_start).count();
}

// simulatedClock_ is left as it is, so a simulated run stays simulated across a reset.
void Time::Reset() {
  delta_ = unscaledDelta_ = 0;
  fixedDelta_ = 0.02f;
  time_ = fixedTime_ = unscaledTime_ = 0;
  timeScale_ = 1;
  frameCount_ = 0;
  levelLoadTime_ = 0;
  maximumDelta_ = 1.0f / 3.0f;
  inFixedStep_ = false;
  simulatedRealtime_ = 0;
  g_start = Clock::now();
}

}  // namespace engine
