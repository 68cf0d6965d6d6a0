/*
 * Converts audio assets between their JSON text and live objects. Reading goes through the Load
 * functions of clips and mixers; writing produces the text from the object's path or names. A JSON
 * null stands for an empty field both ways, while a name that cannot be resolved is reported
 * through the context's fail. The target is emptied before parsing, so no earlier value survives a
 * failed read.
 */
#include "engine/audio/AudioFields.h"

namespace engine {

std::shared_ptr<AudioMixerGroup> FindMixerGroup(const std::string& s) {
  // Splits at the first colon: "Main:SFX" gives mixer "Main" and group "SFX", and a later colon
  // would belong to the group name.
  auto colon = s.find(':');
  if (colon == std::string::npos) return nullptr;
  auto mixer = AudioMixer::Load(s.substr(0, colon));
  if (!mixer) return nullptr;
  AudioMixerGroup* g = mixer->FindGroup(s.substr(colon + 1));
  if (!g) return nullptr;
  return std::shared_ptr<AudioMixerGroup>(mixer, g);  // keeps the mixer alive
}

void FieldTraits<std::shared_ptr<AudioClip>>::read(std::shared_ptr<AudioClip>& v, const Json& j, ReadContext& c) {
  v.reset();
  if (j.is_null()) return;
  if (!j.is_string()) c.fail("expected a sound file path");
  v = AudioClip::Load(j.get<std::string>());
  if (!v) c.fail("sound '" + j.get<std::string>() + "' could not be loaded");
}
Json FieldTraits<std::shared_ptr<AudioClip>>::write(const std::shared_ptr<AudioClip>& v, WriteContext&) {
  if (!v) return nullptr;
  // Generated clips have no path, so the name is written in its place.
  return v->assetPath().empty() ? Json(v->name()) : Json(v->assetPath());
}

void FieldTraits<std::shared_ptr<AudioMixer>>::read(std::shared_ptr<AudioMixer>& v, const Json& j, ReadContext& c) {
  v.reset();
  if (j.is_null()) return;
  if (!j.is_string()) c.fail("expected a mixer name");
  v = AudioMixer::Load(j.get<std::string>());
  if (!v) c.fail("mixer '" + j.get<std::string>() + "' could not be loaded");
}
Json FieldTraits<std::shared_ptr<AudioMixer>>::write(const std::shared_ptr<AudioMixer>& v, WriteContext&) {
  return v ? Json(v->name()) : Json(nullptr);
}

void FieldTraits<AudioMixerSnapshot>::read(AudioMixerSnapshot& v, const Json& j, ReadContext& c) {
  v = {};
  if (j.is_null()) return;
  if (!j.is_string()) c.fail("expected \"Mixer:Snapshot\"");
  std::string s = j.get<std::string>();
  auto colon = s.find(':');
  if (colon == std::string::npos) c.fail("expected \"Mixer:Snapshot\", not '" + s + "'");
  auto mixer = AudioMixer::Load(s.substr(0, colon));
  // The code after this counts on fail not returning, as mixer is dereferenced next.
  if (!mixer) c.fail("mixer of '" + s + "' could not be loaded");
  // An unknown name yields an empty snapshot, which tests false.
  v = mixer->FindSnapshot(s.substr(colon + 1));
  if (!v) c.fail("no snapshot '" + s + "'");
}
Json FieldTraits<AudioMixerSnapshot>::write(const AudioMixerSnapshot& v, WriteContext&) {
  return v ? Json(v.audioMixer()->name() + ":" + v.name()) : Json(nullptr);
}

void FieldTraits<std::shared_ptr<AudioMixerGroup>>::read(std::shared_ptr<AudioMixerGroup>& v, const Json& j, ReadContext& c) {
  v.reset();
  if (j.is_null()) return;
  if (!j.is_string()) c.fail("expected \"Mixer:Group\"");
  v = FindMixerGroup(j.get<std::string>());
  if (!v) c.fail("no mixer group '" + j.get<std::string>() + "'");
}
Json FieldTraits<std::shared_ptr<AudioMixerGroup>>::write(const std::shared_ptr<AudioMixerGroup>& v, WriteContext&) {
  // The bare group name is enough, without its parents, because FromJson refuses duplicate names
  // within a mixer.
  return v ? Json(v->audioMixer()->name() + ":" + v->name()) : Json(nullptr);
}

}  // namespace engine
