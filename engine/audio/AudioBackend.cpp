#include "engine/audio/AudioBackend.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>

#include "engine/audio/AudioClip.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"

namespace engine {

namespace {

class SilentBackend final : public AudioBackend {
 public:
  std::string name() const override { return "silent"; }
  bool silent() const override { return true; }
  uint32_t CreateVoice() override { return ++next_; }
  void DestroyVoice(uint32_t) override {}
  void Play(uint32_t, AudioClip&, float, bool) override {}
  void Pause(uint32_t) override {}
  void Resume(uint32_t) override {}
  void Stop(uint32_t) override {}
  void SetGainPitch(uint32_t, float, float) override {}
  void SetLoop(uint32_t, bool) override {}
  void ReleaseClip(AudioClip& c) override { c.backendBuffer = 0; }

 private:
  uint32_t next_ = 0;
};

class OpenAlBackend final : public AudioBackend {
 public:
  static std::unique_ptr<OpenAlBackend> Open() {
    ALCdevice* dev = alcOpenDevice(nullptr);
    if (!dev) return nullptr;
    ALCcontext* ctx = alcCreateContext(dev, nullptr);
    if (!ctx || !alcMakeContextCurrent(ctx)) {
      if (ctx) alcDestroyContext(ctx);
      alcCloseDevice(dev);
      return nullptr;
    }
    auto b = std::unique_ptr<OpenAlBackend>(new OpenAlBackend());
    b->device_ = dev;
    b->context_ = ctx;
    const ALCchar* n = alcGetString(dev, ALC_DEVICE_SPECIFIER);
    b->deviceName_ = n ? n : "default";
    return b;
  }
  ~OpenAlBackend() override {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    alcCloseDevice(device_);
  }
  std::string name() const override { return "OpenAL (" + deviceName_ + ")"; }
  bool silent() const override { return false; }
  uint32_t CreateVoice() override {
    ALuint s = 0;
    alGetError();
    alGenSources(1, &s);
    if (alGetError() != AL_NO_ERROR) return 0;
    // 2D sound: at the listener.
    alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(s, AL_POSITION, 0, 0, 0);
    return s;
  }
  void DestroyVoice(uint32_t v) override {
    ALuint s = v;
    alSourceStop(s);
    alDeleteSources(1, &s);
  }
  void Play(uint32_t v, AudioClip& clip, float offset, bool loop) override {
    ALuint buf = BufferOf(clip);
    if (!buf) return;
    alSourceStop(v);
    alSourcei(v, AL_BUFFER, static_cast<ALint>(buf));
    alSourcei(v, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(v, AL_SEC_OFFSET, std::max(offset, 0.0f));
    alSourcePlay(v);
  }
  void Pause(uint32_t v) override { alSourcePause(v); }
  void Resume(uint32_t v) override {
    ALint state = 0;
    alGetSourcei(v, AL_SOURCE_STATE, &state);
    if (state == AL_PAUSED) alSourcePlay(v);
  }
  void Stop(uint32_t v) override { alSourceStop(v); }
  void SetGainPitch(uint32_t v, float gain, float pitch) override {
    alSourcef(v, AL_GAIN, std::max(gain, 0.0f));
    // OpenAL plays forwards only; a pitch of 0 is as close as it gets to a pause.
    alSourcef(v, AL_PITCH, std::clamp(pitch, 0.01f, 8.0f));
  }
  void SetLoop(uint32_t v, bool loop) override { alSourcei(v, AL_LOOPING, loop ? AL_TRUE : AL_FALSE); }
  void ReleaseClip(AudioClip& c) override {
    ALuint b = c.backendBuffer;
    if (b) alDeleteBuffers(1, &b);
    c.backendBuffer = 0;
  }

 private:
  ALuint BufferOf(AudioClip& clip) {
    if (clip.backendBuffer && clip.backendGeneration == AudioBackend::generation()) return clip.backendBuffer;
    ALuint b = 0;
    alGetError();
    alGenBuffers(1, &b);
    alBufferData(b, clip.channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, clip.pcm().data(),
                 static_cast<ALsizei>(clip.pcm().size() * sizeof(int16_t)), clip.frequency());
    if (alGetError() != AL_NO_ERROR) {
      Log::Error("OpenAL refused the samples of " + clip.name());
      alDeleteBuffers(1, &b);
      return 0;
    }
    clip.backendBuffer = b;
    clip.backendGeneration = AudioBackend::generation();
    return b;
  }
  OpenAlBackend() = default;
  ALCdevice* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  std::string deviceName_;
};

std::unique_ptr<AudioBackend> g_backend;
uint64_t g_generation = 1;

}  // namespace

AudioBackend& AudioBackend::Get() {
  if (!g_backend) {
    ++g_generation;
    if (!Application::isHeadless()) {
      g_backend = OpenAlBackend::Open();
      if (!g_backend) Log::Warning("No audio device could be opened; sound is off");
    }
    if (!g_backend) g_backend = std::make_unique<SilentBackend>();
    else Log::Info("Audio: " + g_backend->name());
  }
  return *g_backend;
}

uint64_t AudioBackend::generation() { return g_generation; }

void AudioBackend::Shutdown() {
  g_backend.reset();
  ++g_generation;
}

}  // namespace engine
