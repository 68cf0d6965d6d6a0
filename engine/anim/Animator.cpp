#include "engine/anim/Animator.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"
#include "engine/core/Time.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Animator)

void Animator::SetController(std::shared_ptr<const AnimatorController> c) {
  ctl_ = std::move(c);
  loadedName_ = controller;
  loadFailed_ = false;
  ResetToDefault();
}

bool Animator::EnsureController() {
  if (ctl_ && loadedName_ == controller) return true;
  if (controller.empty()) return ctl_ != nullptr;
  if (loadFailed_ && loadedName_ == controller) return false;
  loadedName_ = controller;
  try {
    ctl_ = AnimatorController::Load(controller);
    loadFailed_ = false;
  } catch (const LoadError& e) {
    Log::Error(e.what());
    ctl_ = nullptr;
    loadFailed_ = true;
    return false;
  }
  ResetToDefault();
  return true;
}

const AnimatorController* Animator::runtimeController() { return EnsureController() ? ctl_.get() : nullptr; }

void Animator::ResetToDefault() {
  params_.clear();
  state_ = -1;
  if (!ctl_) return;
  for (const auto& p : ctl_->parameters) params_[p.name] = {p.type, p.defaultValue};
  EnterState(ctl_->defaultState, 0);
}

Animator::Param* Animator::FindParam(const std::string& name, AnimatorParameterType type) {
  if (!EnsureController()) return nullptr;
  auto it = params_.find(name);
  if (it == params_.end() || it->second.type != type) {
    Log::Warning("Animator on " + gameObject().name() + ": parameter '" + name + "' does not exist");
    return nullptr;
  }
  return &it->second;
}

bool Animator::HasParameter(const std::string& name) {
  return EnsureController() && params_.count(name) != 0;
}

void Animator::SetBool(const std::string& n, bool v) {
  if (Param* p = FindParam(n, AnimatorParameterType::Bool)) p->value = v ? 1.0f : 0.0f;
}
bool Animator::GetBool(const std::string& n) {
  Param* p = FindParam(n, AnimatorParameterType::Bool);
  return p && p->value != 0;
}
void Animator::SetFloat(const std::string& n, float v) {
  if (Param* p = FindParam(n, AnimatorParameterType::Float)) p->value = v;
}
float Animator::GetFloat(const std::string& n) {
  Param* p = FindParam(n, AnimatorParameterType::Float);
  return p ? p->value : 0.0f;
}
void Animator::SetInteger(const std::string& n, int v) {
  if (Param* p = FindParam(n, AnimatorParameterType::Int)) p->value = static_cast<float>(v);
}
int Animator::GetInteger(const std::string& n) {
  Param* p = FindParam(n, AnimatorParameterType::Int);
  return p ? static_cast<int>(p->value) : 0;
}
void Animator::SetTrigger(const std::string& n) {
  if (Param* p = FindParam(n, AnimatorParameterType::Trigger)) p->value = 1;
}
void Animator::ResetTrigger(const std::string& n) {
  if (Param* p = FindParam(n, AnimatorParameterType::Trigger)) p->value = 0;
}

void Animator::EnterState(int index, float normalizedTime) {
  state_ = index;
  const AnimatorStateSpec& s = ctl_->states[static_cast<size_t>(index)];
  float length = s.clip ? s.clip->length : 0;
  time_ = normalizedTime * length;
  eventCursor_ = normalizedTime > 0 ? time_ : -1;
  endSent_ = false;
  sampler_.Bind(gameObject(), s.clip);
  if (s.clip) sampler_.Sample(time_);
}

void Animator::Play(const std::string& stateName, float normalizedTime) {
  if (!EnsureController()) return;
  int idx = ctl_->FindState(stateName);
  if (idx < 0) {
    Log::Warning("Animator on " + gameObject().name() + ": no state named '" + stateName + "'");
    return;
  }
  EnterState(idx, normalizedTime);
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo() {
  AnimatorStateInfo info;
  if (!EnsureController() || state_ < 0) return info;
  const AnimatorStateSpec& s = ctl_->states[static_cast<size_t>(state_)];
  info.name = s.name;
  info.length = s.clip ? s.clip->length : 0;
  info.loop = s.clip && s.clip->loop;
  info.normalizedTime = info.length > 0 ? time_ / info.length : 1.0f;
  return info;
}

bool Animator::ConditionsHold(const AnimatorTransition& t) const {
  for (const auto& c : t.conditions) {
    auto it = params_.find(c.parameter);
    if (it == params_.end()) return false;
    float v = it->second.value;
    bool ok = false;
    switch (c.mode) {
      case ConditionMode::If: ok = v != 0; break;
      case ConditionMode::IfNot: ok = v == 0; break;
      case ConditionMode::Greater: ok = v > c.threshold; break;
      case ConditionMode::Less: ok = v < c.threshold; break;
      case ConditionMode::Equals: ok = v == c.threshold; break;
      case ConditionMode::NotEqual: ok = v != c.threshold; break;
    }
    if (!ok) return false;
  }
  return true;
}

bool Animator::TryTransition() {
  const AnimatorStateSpec& s = ctl_->states[static_cast<size_t>(state_)];
  float length = s.clip ? s.clip->length : 0;
  float normalized = length > 0 ? time_ / length : 1.0f;
  // Transitions from any state are tried first, in file order.
  for (int pass = 0; pass < 2; ++pass)
    for (const AnimatorTransition& t : ctl_->transitions) {
      if (pass == 0 ? t.from != -1 : t.from != state_) continue;
      if (t.from == -1 && t.to == state_ && !t.canTransitionToSelf) continue;
      if (t.hasExitTime && normalized < t.exitTime) continue;
      if (!ConditionsHold(t)) continue;
      for (const auto& c : t.conditions) {
        auto it = params_.find(c.parameter);
        if (it != params_.end() && it->second.type == AnimatorParameterType::Trigger) it->second.value = 0;
      }
      EnterState(t.to, 0);
      return true;
    }
  return false;
}

void Animator::Advance(float seconds) {
  if (!EnsureController() || state_ < 0) return;
  Ref<Animator> self(this);
  auto alive = [self]() { return self && self->isActiveAndEnabled(); };
  int state = state_;
  const AnimatorStateSpec& s = ctl_->states[static_cast<size_t>(state)];
  const AnimationClip* clip = s.clip.get();
  float length = clip ? clip->length : 0;
  bool loop = clip && clip->loop && length > 0;
  float from = eventCursor_;
  float t = time_ + seconds * speed * s.speed;
  bool reachedEnd = false;
  if (loop) {
    t = std::fmod(t, length);
    if (t < 0) t += length;
  } else if (t >= length) {
    t = length;
    reachedEnd = true;
  } else if (t < 0) {
    t = 0;
  }
  time_ = t;
  eventCursor_ = t;
  if (clip) {
    sampler_.Sample(t);
    // A clip without events has nothing to send in any window.
    if ((from != t || from < 0) && !clip->events.empty())
      SendAnimationEvents(*clip, from, t, gameObject(), &onAnimationEvent, alive);
  }
  if (!alive() || state_ != state) return;  // a handler destroyed, disabled or moved the animator
  if (reachedEnd && !endSent_) {
    endSent_ = true;
    if (s.hasEndEvent) SendAnimationEvent(s.endEvent, gameObject(), &onAnimationEvent);
    if (!alive() || state_ != state) return;
  }
  if (TryTransition()) {
    // The new state shows its first frame (and its events at time 0) now.
    const AnimatorStateSpec& n = ctl_->states[static_cast<size_t>(state_)];
    if (n.clip) {
      eventCursor_ = 0;
      if (!n.clip->events.empty()) SendAnimationEvents(*n.clip, -1, 0, gameObject(), &onAnimationEvent, alive);
    }
  }
}

void Animator::OnEnable() {
  // A fresh start, as an object shown again replays its entrance.
  if (EnsureController()) ResetToDefault();
}

void Animator::Update() {
  float dt = updateMode == AnimatorUpdateMode::UnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime();
  Advance(dt);
}

void Animator::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("controller", controller);
  f.field("updateMode", updateMode);
  f.field("speed", speed);
}

}  // namespace engine
