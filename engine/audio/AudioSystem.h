// The audio frame: after rendering, every enabled source and every mixer
// advances by the frame's real time; the backend follows.
#pragma once

namespace engine {

class AudioSource;

class AudioSystem {
 public:
  static void Add(AudioSource* s);
  static void Remove(AudioSource* s);
  // One audio frame of `dt` real seconds (`gameDt` for mixers on game time).
  static void Update(float dt, float gameDt);
  static void Reset();
};

}  // namespace engine
