/*
 * Builds mixers from JSON, blends their group volumes and answers what gain a group has now. Each
 * group holds its current decibels plus the two ends of a blend; TransitionToSnapshot sets the
 * ends and Update moves the current value between them. Values set through exposed parameters are
 * kept apart as overrides and put back on top of each new transition. Named mixers stay alive in a
 * cache, while a second, weak list lets UpdateAll reach those made directly from JSON too.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "engine/core/Application.h"
#include "engine/core/Log.h"

namespace engine {

namespace {
std::map<std::string, std::shared_ptr<AudioMixer>>& Cache() {
  static std::map<std::string, std::shared_ptr<AudioMixer>> c;
  return c;
}
// Weak references, so being listed here does not keep a mixer alive.
std::vector<std::weak_ptr<AudioMixer>>& Made() {
  static std::vector<std::weak_ptr<AudioMixer>> m;
  return m;
}
}  // namespace

// -20 dB gives 0.1 and -6 dB about 0.5. The cut at the floor gives true silence, where the formula
// would still leave 0.0001 at -80.
float DecibelsToLinear(float db) {
  if (db <= kMinDecibels) return 0.0f;
  return std::pow(10.0f, db / 20.0f);
}

// Recurses up to the root, multiplying linear gains: Music at -6 dB under Master at -20 dB gives
// about 0.05. A silent ancestor silences the whole branch. The recursion ends because a parent's
// index is always lower than its child's.
float AudioMixerGroup::gain() const {
  float g = DecibelsToLinear(db_);
  if (parent_ >= 0 && mixer_) {
    if (AudioMixerGroup* p = mixer_->groups_[static_cast<size_t>(parent_)].get()) g *= p->gain();
  }
  return g;
}

void AudioMixerSnapshot::TransitionTo(float seconds) const {
  if (mixer_) mixer_->TransitionToSnapshot(name_, seconds);
}

std::shared_ptr<AudioMixer> AudioMixer::FromJson(const std::string& name, const nlohmann::json& j) {
  // Throws, so the checks below never continue past a failure, and a rejected mixer is not added
  // to Made.
  auto fail = [&](const std::string& what) { throw std::runtime_error("mixer " + name + ": " + what); };
  if (!j.is_object() || !j.contains("groups") || !j["groups"].is_array() || j["groups"].empty())
    fail("needs a list of groups");
  auto m = std::make_shared<AudioMixer>();
  m->name_ = name;
  std::map<std::string, int> index;
  for (const auto& g : j["groups"]) {
    if (!g.is_object() || !g.contains("name") || !g["name"].is_string()) fail("every group needs a name");
    auto grp = std::make_unique<AudioMixerGroup>();
    grp->name_ = g["name"].get<std::string>();
    // A plain back pointer is enough, since the mixer owns its groups.
    grp->mixer_ = m.get();
    if (index.count(grp->name_)) fail("group " + grp->name_ + " appears twice");
    if (g.contains("parent")) {
      auto it = index.find(g["parent"].get<std::string>());
      // Parents come first, so the tree can have no cycles.
      if (it == index.end()) fail("group " + grp->name_ + ": its parent must be listed before it");
      grp->parent_ = it->second;
    }
    grp->defaultDb_ = std::clamp(g.value("volume", 0.0f), kMinDecibels, 20.0f);
    grp->db_ = grp->fromDb_ = grp->toDb_ = grp->defaultDb_;
    index[grp->name_] = static_cast<int>(m->groups_.size());
    m->groups_.push_back(std::move(grp));
  }
  if (j.contains("exposed"))
    for (auto& [param, group] : j["exposed"].items()) {
      auto it = index.find(group.get<std::string>());
      if (it == index.end()) fail("exposed parameter " + param + " names no group");
      m->exposed_[param] = it->second;
    }
  if (j.contains("snapshots"))
    for (auto& [snap, vols] : j["snapshots"].items()) {
      // Creates the entry even when the snapshot lists no volumes; such a snapshot sends the
      // groups to their defaults.
      auto& s = m->snapshots_[snap];
      for (auto& [group, db] : vols.items()) {
        auto it = index.find(group);
        if (it == index.end()) fail("snapshot " + snap + " names no group " + group);
        s[it->second] = std::clamp(db.get<float>(), kMinDecibels, 20.0f);
      }
    }
  // Without a startSnapshot the first name in sorted order is taken, not the first in the file: of
  // "On" and "Off" that is "Off".
  m->start_ = j.value("startSnapshot", m->snapshots_.empty() ? std::string() : m->snapshots_.begin()->first);
  if (!m->start_.empty() && !m->snapshots_.count(m->start_)) fail("start snapshot " + m->start_ + " does not exist");
  std::string mode = j.value("updateMode", "unscaled");
  if (mode != "unscaled" && mode != "game") fail("updateMode is \"unscaled\" or \"game\"");
  m->unscaled_ = mode == "unscaled";
  // Needs the groups, snapshots and start_ in place, as it applies the start snapshot at once.
  m->ResetState();
  Made().push_back(m);
  return m;
}

std::shared_ptr<AudioMixer> AudioMixer::Load(const std::string& name) {
  auto& cache = Cache();
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  // The name becomes part of a file path, so separators and parent steps are refused.
  if (name.empty() || name.find("..") != std::string::npos || name.find('/') != std::string::npos) {
    Log::Error("Mixer name refused: '" + name + "'");
    return nullptr;
  }
  std::ifstream in(Application::AssetPath("audio/" + name + ".mixer.json"));
  if (!in) {
    Log::Error("Mixer not found: " + name);
    return nullptr;
  }
  // Catches JSON parse and type errors as well as those thrown by fail. Failures are not cached,
  // so a later call tries the file again.
  try {
    auto m = FromJson(name, nlohmann::json::parse(in));
    cache[name] = m;
    return m;
  } catch (const std::exception& e) {
    Log::Error(std::string("Mixer could not be read: ") + e.what());
    return nullptr;
  }
}

// Drops only the cache's references. A mixer still held elsewhere lives on and keeps being
// updated, and the next Load of its name makes a second one.
void AudioMixer::ClearCache() { Cache().clear(); }

std::vector<std::shared_ptr<AudioMixer>> AudioMixer::All() {
  std::vector<std::shared_ptr<AudioMixer>> out;
  auto& made = Made();
  std::erase_if(made, [](const std::weak_ptr<AudioMixer>& w) { return w.expired(); });
  for (auto& w : made)
    if (auto m = w.lock()) out.push_back(m);
  return out;
}

void AudioMixer::UpdateAll(float unscaledDt, float gameDt) {
  auto& made = Made();
  size_t out = 0;
  for (size_t i = 0; i < made.size(); ++i) {
    std::shared_ptr<AudioMixer> m = made[i].lock();
    if (!m) continue;  // expired: dropped from the list
    m->Update(m->unscaled_ ? unscaledDt : gameDt);
    // Compacts in place, keeping the order: with A, an expired entry and C, C moves to slot 1 and
    // the list shrinks to 2.
    if (out != i) made[out] = std::move(made[i]);
    ++out;
  }
  made.resize(out);
}

AudioMixerGroup* AudioMixer::FindGroup(const std::string& n) {
  for (auto& g : groups_)
    if (g->name_ == n) return g.get();
  return nullptr;
}

std::vector<AudioMixerGroup*> AudioMixer::FindMatchingGroups(const std::string& sub) {
  std::vector<AudioMixerGroup*> out;
  for (auto& g : groups_) {
    std::string path = g->name_;
    // Walks up through the parents, putting each in front. Since the match is on the full path,
    // "Master" finds that group and everything below it.
    for (int p = g->parent_; p >= 0; p = groups_[static_cast<size_t>(p)]->parent_) path = groups_[static_cast<size_t>(p)]->name_ + "/" + path;
    if (path.find(sub) != std::string::npos) out.push_back(g.get());
  }
  return out;
}

AudioMixerSnapshot AudioMixer::FindSnapshot(const std::string& n) {
  if (!snapshots_.count(n)) return {};
  // The snapshot shares ownership of the mixer, which must itself be held by a shared_ptr, as
  // FromJson arranges.
  return AudioMixerSnapshot(shared_from_this(), n);
}

std::vector<std::string> AudioMixer::snapshotNames() const {
  std::vector<std::string> out;
  for (auto& [k, v] : snapshots_) out.push_back(k);
  return out;
}

bool AudioMixer::SetFloat(const std::string& param, float db) {
  auto it = exposed_.find(param);
  if (it == exposed_.end()) return false;
  db = std::clamp(db, kMinDecibels, 20.0f);
  overrides_[param] = db;
  AudioMixerGroup& g = *groups_[static_cast<size_t>(it->second)];
  // Setting both blend ends takes the group out of a blend in progress; otherwise the next Update
  // would overwrite the value.
  g.db_ = g.fromDb_ = g.toDb_ = db;
  return true;
}

bool AudioMixer::GetFloat(const std::string& param, float& db) const {
  auto it = exposed_.find(param);
  if (it == exposed_.end()) return false;
  db = groups_[static_cast<size_t>(it->second)]->db_;
  return true;
}

bool AudioMixer::ClearFloat(const std::string& param) {
  if (!exposed_.count(param)) return false;
  // The volume itself stays where it is until the next transition moves the group.
  overrides_.erase(param);
  return true;
}

void AudioMixer::TransitionToSnapshot(const std::string& snapshot, float seconds) {
  auto it = snapshots_.find(snapshot);
  if (it == snapshots_.end()) {
    Log::Warning("Mixer " + name_ + " has no snapshot " + snapshot);
    return;
  }
  target_ = snapshot;
  for (size_t i = 0; i < groups_.size(); ++i) {
    AudioMixerGroup& g = *groups_[i];
    // Starts from the current volume, not the old target, so interrupting a blend causes no jump.
    g.fromDb_ = g.db_;
    auto v = it->second.find(static_cast<int>(i));
    g.toDb_ = v != it->second.end() ? v->second : g.defaultDb_;
  }
  // Groups driven by a parameter that was set stay where the parameter put them.
  for (auto& [param, db] : overrides_) {
    AudioMixerGroup& g = *groups_[static_cast<size_t>(exposed_[param])];
    g.fromDb_ = g.toDb_ = db;
  }
  blendLength_ = std::max(seconds, 0.0f);
  blendTime_ = 0;
  // With zero length this applies the snapshot immediately; otherwise it leaves the volumes at
  // their starting point.
  Update(0);
}

void AudioMixer::Update(float dt) {
  // A finished blend costs nothing more. A length of 0 must get past this test so that its one
  // step is carried out.
  if (blendTime_ >= blendLength_ && blendLength_ > 0) return;
  blendTime_ += std::max(dt, 0.0f);
  float t = blendLength_ > 0 ? std::min(blendTime_ / blendLength_, 1.0f) : 1.0f;
  // Linear in decibels, not in gain: from -80 to 0 over 2 seconds, 0.5 seconds in gives t = 0.25
  // and -60 dB.
  for (auto& g : groups_) g->db_ = g->fromDb_ + (g->toDb_ - g->fromDb_) * t;
  if (blendLength_ <= 0) blendLength_ = blendTime_ = 1;  // reached: nothing left to blend
}

void AudioMixer::ResetState() {
  // Must come before the transition below, which would otherwise put the overrides back.
  overrides_.clear();
  for (auto& g : groups_) g->db_ = g->fromDb_ = g->toDb_ = g->defaultDb_;
  target_.clear();
  blendTime_ = blendLength_ = 0;
  if (!start_.empty()) TransitionToSnapshot(start_, 0);
}

}  // namespace engine
