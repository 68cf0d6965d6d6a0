// Animation clips and controllers as data, loaded by name from
// assets/animations/<name>.json and cached.
//
// A clip animates properties of the animated object and of objects below it
// (by path) with keyframe curves:
//   {"clip": {"length": 0.5, "loop": false,
//     "curves": [{"path": "Frame", "property": "localScale", "keys": [[0, [0, 0, 1]], [0.5, [1, 1, 1]]]},
//                {"path": "", "property": "CanvasGroup.alpha", "interpolation": "step", "keys": [[0, 0], [0.1, 1]]}],
//     "events": [{"time": 0.5, "function": "OnShowAnimationEnd", "int": 0}]}}
// Keys are [time, value] or {"time", "value", "inTangent", "outTangent"};
// interpolation "linear" (default), "step", or "smooth" (Hermite with the
// tangents, 0 when missing). A vector value for a property without a
// component suffix animates each component.
// Properties: "active"; "localPosition", "localScale", "localEulerAngles"
// (.x .y .z); "anchoredPosition", "sizeDelta" (.x .y, of the RectTransform);
// "<Component>.enabled"; "<Component>.<field>" for reflected number, truth,
// colour (.r .g .b .a) and vector (.x .y .z) fields, such as "Image.color.a",
// "CanvasGroup.alpha", "SpriteRenderer.color.a".
//
// A controller is a state machine over clips:
//   {"controller": {"parameters": [{"name": "Exit", "type": "trigger"}, {"name": "loaded", "type": "bool", "default": false}],
//     "defaultState": "shown",
//     "states": [{"name": "shown", "clip": "PopUpShow", "speed": 1,
//                 "endEvent": {"function": "OnShowAnimationEnd", "int": 0}}],
//     "transitions": [{"from": "shown", "to": "hidden", "conditions": [{"parameter": "Exit", "mode": "if"}],
//                      "hasExitTime": false, "exitTime": 1}]}}
// "from": "Any" leaves any state (not the target itself unless
// "canTransitionToSelf" is set). Condition modes: if, ifNot (bool or
// trigger), greater, less, equals, notEqual (with "threshold"). A state's
// clip is a clip name or an inline clip object.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Reflection.h"

namespace engine {

struct Keyframe {
  float time = 0, value = 0, inTangent = 0, outTangent = 0;
};

enum class CurveInterpolation { Linear, Step, Smooth };

struct AnimationCurve {
  std::vector<Keyframe> keys;  // sorted by time
  CurveInterpolation interpolation = CurveInterpolation::Linear;
  float Evaluate(float time) const;
};

struct AnimationEventSpec {
  float time = 0;
  std::string function;
  int intParameter = 0;
};

struct CurveBinding {
  std::string path;      // "" for the animated object itself
  std::string property;  // with its component suffix ("localScale.x")
  AnimationCurve curve;
};

struct AnimationClip {
  std::string name;
  float length = 0;
  bool loop = false;
  std::vector<CurveBinding> curves;
  std::vector<AnimationEventSpec> events;  // sorted by time

  // Loads assets/animations/<name>.json (a file holding "clip"); cached.
  // Throws LoadError naming the file and the field.
  static std::shared_ptr<const AnimationClip> Load(const std::string& name);
  // Reads a clip object; `where` names the file for messages.
  static std::shared_ptr<AnimationClip> FromJson(const Json& j, const std::string& name, const std::string& where);
};

enum class AnimatorParameterType { Float, Int, Bool, Trigger };
enum class ConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
  std::string parameter;
  ConditionMode mode = ConditionMode::If;
  float threshold = 0;
};

struct AnimatorTransition {
  int from = -1;  // -1: any state
  int to = 0;
  std::vector<AnimatorCondition> conditions;
  bool hasExitTime = false;
  float exitTime = 1;  // normalized
  bool canTransitionToSelf = false;
};

struct AnimatorStateSpec {
  std::string name;
  std::shared_ptr<const AnimationClip> clip;  // may be null (an empty state)
  float speed = 1;
  bool hasEndEvent = false;
  AnimationEventSpec endEvent;
};

struct AnimatorParameterSpec {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Float;
  float defaultValue = 0;
};

struct AnimatorController {
  std::string name;
  std::vector<AnimatorParameterSpec> parameters;
  std::vector<AnimatorStateSpec> states;
  std::vector<AnimatorTransition> transitions;
  int defaultState = 0;

  int FindState(const std::string& state) const;
  // Loads assets/animations/<name>.json (a file holding "controller"); cached.
  // Throws LoadError naming the file and the field.
  static std::shared_ptr<const AnimatorController> Load(const std::string& name);
  static std::shared_ptr<AnimatorController> FromJson(const Json& j, const std::string& name, const std::string& where);
};

// Drops the cached clips and controllers (tests, tools).
void ClearAnimationCache();

}  // namespace engine
