// AudioMixer: a tree of groups, each with a volume in decibels; sources
// routed to a group are scaled by the volumes of the group and its parents.
// Snapshots are sets of group volumes that the mixer blends to over time;
// exposed parameters name a group's volume for SetFloat/GetFloat (a
// parameter that was set no longer follows snapshots until ClearFloat).
//
// Authored as JSON, assets/audio/<name>.mixer.json:
//   { "groups": [ {"name": "Master"}, {"name": "Music", "parent": "Master", "volume": -6} ],
//     "exposed": { "sfxVolume": "SFX" },
//     "snapshots": { "On": {"Master": 0}, "Off": {"Master": -80} },
//     "startSnapshot": "On",
//     "updateMode": "unscaled" | "game" }
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

class AudioMixer;

// Volumes at or below this are silence.
inline constexpr float kMinDecibels = -80.0f;
float DecibelsToLinear(float db);

class AudioMixerGroup {
 public:
  const std::string& name() const { return name_; }
  AudioMixer* audioMixer() const { return mixer_; }
  // Linear gain of this group and its parents.
  float gain() const;

 private:
  friend class AudioMixer;
  std::string name_;
  AudioMixer* mixer_ = nullptr;
  int parent_ = -1;
  float defaultDb_ = 0;
  float db_ = 0;
  // Blending.
  float fromDb_ = 0, toDb_ = 0;
};

class AudioMixerSnapshot {
 public:
  AudioMixerSnapshot() = default;
  AudioMixerSnapshot(std::shared_ptr<AudioMixer> mixer, std::string name) : mixer_(std::move(mixer)), name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  AudioMixer* audioMixer() const { return mixer_.get(); }
  const std::shared_ptr<AudioMixer>& mixerShared() const { return mixer_; }
  explicit operator bool() const { return mixer_ != nullptr; }
  // Blends the mixer to this snapshot over `seconds` (0: at once).
  void TransitionTo(float seconds) const;

 private:
  std::shared_ptr<AudioMixer> mixer_;
  std::string name_;
};

class AudioMixer : public std::enable_shared_from_this<AudioMixer> {
 public:
  // Loads assets/audio/<name>.mixer.json once; null (logged) when missing or invalid.
  static std::shared_ptr<AudioMixer> Load(const std::string& name);
  // Builds a mixer from JSON (throws std::runtime_error naming what is wrong).
  static std::shared_ptr<AudioMixer> FromJson(const std::string& name, const nlohmann::json& j);
  static void ClearCache();
  // Every mixer loaded or made (the audio system advances their blends).
  static std::vector<std::shared_ptr<AudioMixer>> All();
  // Update of every live mixer, with `unscaledDt` or `gameDt` by its update
  // mode (the audio frame; no list is built).
  static void UpdateAll(float unscaledDt, float gameDt);

  const std::string& name() const { return name_; }
  AudioMixerGroup* FindGroup(const std::string& name);
  // Groups whose path ("Master/Music") contains `subPath`.
  std::vector<AudioMixerGroup*> FindMatchingGroups(const std::string& subPath);
  AudioMixerSnapshot FindSnapshot(const std::string& name);
  std::vector<std::string> snapshotNames() const;

  // Exposed parameters, in decibels. False when no parameter has that name.
  bool SetFloat(const std::string& param, float db);
  bool GetFloat(const std::string& param, float& db) const;
  bool ClearFloat(const std::string& param);

  void TransitionToSnapshot(const std::string& snapshot, float seconds);
  // The snapshot being blended to (or reached last).
  const std::string& currentSnapshot() const { return target_; }
  bool unscaledTime() const { return unscaled_; }
  // Advances a blend in progress.
  void Update(float dt);
  // Back to the start snapshot with no parameter overrides (world reset).
  void ResetState();

 private:
  friend class AudioMixerGroup;
  std::string name_;
  std::vector<std::unique_ptr<AudioMixerGroup>> groups_;
  std::map<std::string, int> exposed_;  // parameter -> group
  std::map<std::string, float> overrides_;
  std::map<std::string, std::map<int, float>> snapshots_;
  std::string start_, target_;
  float blendTime_ = 0, blendLength_ = 0;
  bool unscaled_ = true;
};

}  // namespace engine
