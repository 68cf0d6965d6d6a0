// Game clock. The frame loop advances it; everything else reads it.
#pragma once

#include <cstdint>

namespace engine {

class Time {
 public:
  // Scaled seconds of the current frame; inside FixedUpdate and physics
  // callbacks it is the fixed step, as scripts expect.
  static float deltaTime();
  static float unscaledDeltaTime() { return unscaledDelta_; }
  static float fixedDeltaTime() { return fixedDelta_; }
  static void setFixedDeltaTime(float seconds);
  // Scaled time since start; during fixed steps, the fixed clock.
  static double time();
  static double fixedTime() { return fixedTime_; }
  static double unscaledTime() { return unscaledTime_; }
  static float timeScale() { return timeScale_; }
  static void setTimeScale(float scale);
  // Real seconds since start (in headless runs: the sum of the unscaled frame steps).
  static double realtimeSinceStartup();
  static uint64_t frameCount() { return frameCount_; }
  static double timeSinceLevelLoad() { return time_ - levelLoadTime_; }
  static float maximumDeltaTime() { return maximumDelta_; }
  static void setMaximumDeltaTime(float seconds) { maximumDelta_ = seconds; }
  static bool inFixedTimeStep() { return inFixedStep_; }

 private:
  friend class Runtime;
  friend class SceneManager;
  friend class Application;
  static void Reset();

  static inline float delta_ = 0;
  static inline float unscaledDelta_ = 0;
  static inline float fixedDelta_ = 0.02f;
  static inline double time_ = 0;
  static inline double fixedTime_ = 0;
  static inline double unscaledTime_ = 0;
  static inline float timeScale_ = 1;
  static inline uint64_t frameCount_ = 0;
  static inline double levelLoadTime_ = 0;
  static inline float maximumDelta_ = 1.0f / 3.0f;
  static inline bool inFixedStep_ = false;
  static inline bool simulatedClock_ = false;
  static inline double simulatedRealtime_ = 0;
};

}  // namespace engine
