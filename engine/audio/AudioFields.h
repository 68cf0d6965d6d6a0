// Audio assets as fields in scenes and templates:
//   clip:     "sounds/click.wav"
//   mixer:    "Main" (assets/audio/Main.mixer.json)
//   snapshot: "Main:Gameplay"
//   group:    "Main:SFX"
#pragma once

#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Reflection.h"

namespace engine {

template <>
struct FieldTraits<std::shared_ptr<AudioClip>> {
  static void read(std::shared_ptr<AudioClip>& v, const Json& j, ReadContext& c);
  static Json write(const std::shared_ptr<AudioClip>& v, WriteContext&);
  static void copy(std::shared_ptr<AudioClip>& d, const std::shared_ptr<AudioClip>& s, CloneContext&) { d = s; }
};

template <>
struct FieldTraits<std::shared_ptr<AudioMixer>> {
  static void read(std::shared_ptr<AudioMixer>& v, const Json& j, ReadContext& c);
  static Json write(const std::shared_ptr<AudioMixer>& v, WriteContext&);
  static void copy(std::shared_ptr<AudioMixer>& d, const std::shared_ptr<AudioMixer>& s, CloneContext&) { d = s; }
};

template <>
struct FieldTraits<AudioMixerSnapshot> : PlainCopy<AudioMixerSnapshot> {
  static void read(AudioMixerSnapshot& v, const Json& j, ReadContext& c);
  static Json write(const AudioMixerSnapshot& v, WriteContext&);
};

template <>
struct FieldTraits<std::shared_ptr<AudioMixerGroup>> {
  static void read(std::shared_ptr<AudioMixerGroup>& v, const Json& j, ReadContext& c);
  static Json write(const std::shared_ptr<AudioMixerGroup>& v, WriteContext&);
  static void copy(std::shared_ptr<AudioMixerGroup>& d, const std::shared_ptr<AudioMixerGroup>& s, CloneContext&) { d = s; }
};

// "Mixer:Group" -> the group, sharing ownership of its mixer; null when either is missing.
std::shared_ptr<AudioMixerGroup> FindMixerGroup(const std::string& mixerAndGroup);

}  // namespace engine
