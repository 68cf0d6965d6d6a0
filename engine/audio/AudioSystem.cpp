#include "engine/audio/AudioSystem.h"

#include <algorithm>
#include <vector>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Register.h"
#include "engine/core/Application.h"
#include "engine/core/Object.h"
#include "engine/core/Runtime.h"
#include "engine/core/Time.h"

namespace engine {

class AudioSystemAccess {
 public:
  static int32_t& slot(AudioSource* s) { return s->slot_; }
};

namespace {
std::vector<AudioSource*>& Sources() {
  static std::vector<AudioSource*> v;
  return v;
}

bool g_headless = false;

class AudioFrame final : public System {
 public:
  int order() const override { return 200; }
  void OnRender() override { AudioSystem::Update(Time::unscaledDeltaTime(), Time::deltaTime()); }
  void OnReset() override { AudioSystem::Reset(); }
};
}  // namespace

void RegisterAudioSystem() {
  Runtime::RegisterSystem([] { return std::make_unique<AudioFrame>(); });
}

void AudioSystem::Add(AudioSource* s) {
  int32_t& slot = AudioSystemAccess::slot(s);
  if (slot >= 0) return;
  slot = static_cast<int32_t>(Sources().size());
  Sources().push_back(s);
}

void AudioSystem::Remove(AudioSource* s) {
  int32_t& slot = AudioSystemAccess::slot(s);
  if (slot < 0) return;
  auto& v = Sources();
  auto i = static_cast<size_t>(slot);
  v[i] = v.back();
  AudioSystemAccess::slot(v[i]) = static_cast<int32_t>(i);
  v.pop_back();
  slot = -1;
}

void AudioSystem::Update(float dt, float gameDt) {
  AudioMixer::UpdateAll(dt, gameDt);
  const bool paused = AudioListener::pause();
  // Advance runs no game code (a delayed clip that starts plays through the
  // backend only), so the list cannot change under the loop; indexing keeps
  // it safe even so.
  const auto& list = Sources();
  for (size_t i = 0; i < list.size(); ++i) list[i]->Advance(dt, paused);
}

void AudioSystem::Reset() {
  for (AudioSource* s : Sources()) AudioSystemAccess::slot(s) = -1;
  Sources().clear();
  AudioListener::ResetGlobals();
  for (auto& m : AudioMixer::All()) m->ResetState();
  // The backend is chosen again when the run mode changed (tests switch).
  if (g_headless != Application::isHeadless()) {
    g_headless = Application::isHeadless();
    AudioBackend::Shutdown();
  }
}

}  // namespace engine
