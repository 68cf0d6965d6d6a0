// Animator: plays a controller's states on its object. Parameters (float,
// int, bool, trigger) drive transitions; a trigger stays set until a
// transition uses it. Each frame the current state's clip advances, its
// curves are written, the events it passes are sent to the object's
// IAnimationEventHandler components (and to onAnimationEvent), a state's end
// event fires once when a non-looping clip reaches its end, and then one
// transition may be taken. Enabling the animator starts over in the default
// state with default parameters.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/anim/AnimationClip.h"
#include "engine/anim/ClipSampler.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace engine {

struct AnimatorStateInfo {
  std::string name;
  float normalizedTime = 0;  // 0 at the start, 1 at the end of one run of the clip
  float length = 0;          // seconds
  bool loop = false;
  bool IsName(const std::string& n) const { return name == n; }
};

enum class AnimatorUpdateMode { Normal = 0, UnscaledTime = 2 };

class Animator final : public Component {
  ENGINE_COMPONENT(Animator)

  // Name of the controller under assets/animations.
  std::string controller;
  AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;
  float speed = 1.0f;
  Event<const std::string&, int> onAnimationEvent;

  // Uses a controller made in code (instead of `controller`).
  void SetController(std::shared_ptr<const AnimatorController> c);
  const AnimatorController* runtimeController();

  bool HasParameter(const std::string& name);
  void SetBool(const std::string& name, bool v);
  bool GetBool(const std::string& name);
  void SetFloat(const std::string& name, float v);
  float GetFloat(const std::string& name);
  void SetInteger(const std::string& name, int v);
  int GetInteger(const std::string& name);
  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);

  // Jumps to a state (normalizedTime into its clip); an unknown name is logged.
  void Play(const std::string& state, float normalizedTime = 0);
  AnimatorStateInfo GetCurrentAnimatorStateInfo();

  // Advances by `seconds` now (the frame loop calls it with the frame time).
  void Advance(float seconds);

  void Reflect(Fields& f) override;
  void OnEnable() override;
  void Update() override;

 private:
  struct Param {
    AnimatorParameterType type;
    float value;
  };
  bool EnsureController();
  Param* FindParam(const std::string& name, AnimatorParameterType type);
  void ResetToDefault();
  void EnterState(int index, float normalizedTime);
  bool ConditionsHold(const AnimatorTransition& t) const;
  bool TryTransition();

  std::shared_ptr<const AnimatorController> ctl_;
  std::string loadedName_;
  bool loadFailed_ = false;
  std::map<std::string, Param> params_;
  int state_ = -1;
  float time_ = 0;         // seconds into the current state
  float eventCursor_ = -1;  // time up to which events were sent; -1 before the first
  bool endSent_ = false;
  ClipSampler sampler_;
};

}  // namespace engine
