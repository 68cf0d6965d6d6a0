// Where sound comes out: OpenAL Soft, or a silent backend (headless runs, no
// device). Sources keep their own state (playing, time, gain); the backend
// only mirrors it into voices.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class AudioClip;

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual std::string name() const = 0;
  virtual bool silent() const = 0;
  // A voice plays one clip at a time; 0 when none is left.
  virtual uint32_t CreateVoice() = 0;
  virtual void DestroyVoice(uint32_t voice) = 0;
  virtual void Play(uint32_t voice, AudioClip& clip, float offsetSeconds, bool loop) = 0;
  virtual void Pause(uint32_t voice) = 0;
  virtual void Resume(uint32_t voice) = 0;
  virtual void Stop(uint32_t voice) = 0;
  virtual void SetGainPitch(uint32_t voice, float gain, float pitch) = 0;
  virtual void SetLoop(uint32_t voice, bool loop) = 0;
  virtual void ReleaseClip(AudioClip& clip) = 0;

  // The backend in use (made on first use: silent when headless or when no
  // device opens). Generation grows when it is replaced.
  static AudioBackend& Get();
  static uint64_t generation();
  // Drops the backend; the next Get picks one again.
  static void Shutdown();
};

}  // namespace engine
