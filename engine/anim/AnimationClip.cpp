/*
 * Reads animation clips and animator controllers from JSON and evaluates the curves inside them.
 * The Load functions look in a cache by name, read the file on a miss and hand its "clip" or
 * "controller" object to the matching FromJson. That builds the result piece by piece, and the
 * first bad value ends the load with a LoadError naming file and field. Controllers load the clips
 * their states name, so one controller can fill both caches. Sorting and name lookups are done
 * while reading, so that later use can rely on ordered keys and on state indexes.
 */
#include "engine/anim/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "engine/core/Application.h"

namespace engine {

// Needs keys in ascending time, which ReadCurve ensures. Times outside the keys get the first or
// last value, and a curve without keys gives 0.
float AnimationCurve::Evaluate(float t) const {
  if (keys.empty()) return 0;
  if (t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  // Finds the first key later than t. The two checks above leave t strictly between the first and
  // last key, so the result has a key before it and is never the end.
  auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Keyframe& k) { return v < k.time; });
  const Keyframe& b = *it;
  const Keyframe& a = *(it - 1);
  float span = b.time - a.time;
  if (span <= 0) return b.value;
  float u = (t - a.time) / span;
  switch (interpolation) {
    case CurveInterpolation::Step: return a.value;
    case CurveInterpolation::Smooth: {
      // Cubic Hermite blend of both values and tangents. Tangents are slopes in value per second,
      // hence the factor span. With flat tangents, value 0 at 0 s and 10 at 2 s, t = 0.5 gives u =
      // 0.25 and h01 = 0.15625, so the result is 1.5625 where linear would give 2.5.
      float u2 = u * u, u3 = u2 * u;
      float h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u, h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
      return h00 * a.value + h10 * span * a.outTangent + h01 * b.value + h11 * span * b.inTangent;
    }
    case CurveInterpolation::Linear:
    default: return a.value + (b.value - a.value) * u;
  }
}

namespace {

// Carries the place in the file down through the readers so that an error can name it. Because
// fail never returns, the code after a check may assume that the check passed.
struct Where {
  std::string file;
  std::string field;
  [[noreturn]] void fail(const std::string& what) const {
    throw LoadError(file + ": " + field + ": " + what);
  }
};

float Number(const Json& j, const Where& w) {
  if (!j.is_number()) w.fail("expected a number");
  return j.get<float>();
}

// A JSON null counts as missing. An optional text that is missing comes back empty, but a value of
// another type fails even when the text is optional.
std::string Text(const Json& obj, const char* key, const Where& w, bool required = true) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) {
    if (required) w.fail(std::string("missing \"") + key + "\"");
    return {};
  }
  if (!it->is_string()) w.fail(std::string("\"") + key + "\" must be a text");
  return it->get<std::string>();
}

// Properties whose vector values spread over components.
const char* const kComponentNames[] = {"x", "y", "z", "w"};
const char* const kColorNames[] = {"r", "g", "b", "a"};

// Matches the end of the name, case-sensitively; it decides whether components are called r, g, b,
// a or x, y, z, w.
bool IsColorProperty(const std::string& p) {
  return p.size() >= 5 && p.compare(p.size() - 5, 5, "color") == 0;
}

// Splits one JSON curve into one scalar curve per component. The pieces are collected in a local
// list and join the clip only after every key has been read.
void ReadCurve(const Json& jc, AnimationClip& clip, const Where& where) {
  if (!jc.is_object()) where.fail("a curve must be an object");
  std::string path = Text(jc, "path", where, false);
  std::string property = Text(jc, "property", where);
  CurveInterpolation interp = CurveInterpolation::Linear;
  if (auto it = jc.find("interpolation"); it != jc.end()) {
    // A value that is not a text becomes empty and so ends in the error below.
    std::string s = it->is_string() ? it->get<std::string>() : "";
    if (s == "linear") interp = CurveInterpolation::Linear;
    else if (s == "step") interp = CurveInterpolation::Step;
    else if (s == "smooth") interp = CurveInterpolation::Smooth;
    else where.fail("interpolation must be linear, step or smooth");
  }
  auto keys = jc.find("keys");
  if (keys == jc.end() || !keys->is_array() || keys->empty()) where.fail("\"keys\" must be a non-empty list");
  // Work out how many components the values have.
  size_t width = 0;
  std::vector<CurveBinding> out;
  for (const Json& jk : *keys) {
    float time, in = 0, outT = 0;
    Json value;
    // The short form [time, value] leaves both tangents at 0; only the object form can set them.
    if (jk.is_array() && jk.size() == 2) {
      time = Number(jk[0], where);
      value = jk[1];
    } else if (jk.is_object()) {
      if (!jk.contains("time") || !jk.contains("value")) where.fail("a key needs \"time\" and \"value\"");
      time = Number(jk["time"], where);
      value = jk["value"];
      if (jk.contains("inTangent")) in = Number(jk["inTangent"], where);
      if (jk.contains("outTangent")) outT = Number(jk["outTangent"], where);
    } else {
      where.fail("a key must be [time, value] or an object");
    }
    std::vector<float> values;
    if (value.is_array()) {
      if (value.empty() || value.size() > 4) where.fail("a vector value has 1 to 4 numbers");
      for (const Json& v : value) values.push_back(Number(v, where));
    } else if (value.is_boolean()) {
      // Booleans become 1 and 0, so on/off properties share the float curves.
      values.push_back(value.get<bool>() ? 1.0f : 0.0f);
    } else {
      values.push_back(Number(value, where));
    }
    // The first key fixes the component count and creates the bindings. For property "scale", a
    // first value of [1, 2] creates "scale.x" and "scale.y", while a plain number creates just
    // "scale". Later keys must have the same count, or the indexing into out would not match.
    if (width == 0) {
      width = values.size();
      bool vector = value.is_array();
      for (size_t c = 0; c < width; ++c) {
        CurveBinding b;
        b.path = path;
        b.property = vector ? property + "." + (IsColorProperty(property) ? kColorNames[c] : kComponentNames[c]) : property;
        b.curve.interpolation = interp;
        out.push_back(std::move(b));
      }
    } else if (values.size() != width) {
      where.fail("every key of a curve needs the same number of values");
    }
    for (size_t c = 0; c < width; ++c) out[c].curve.keys.push_back({time, values[c], in, outT});
  }
  for (auto& b : out) {
    // Keys may stand in any order in the file, but Evaluate searches them by time. The stable sort
    // keeps file order for equal times, which allows a jump: with 5 and then 9 both at 1 s between
    // other keys, Evaluate(1) finds the later one and returns 9.
    std::stable_sort(b.curve.keys.begin(), b.curve.keys.end(), [](const Keyframe& a, const Keyframe& k) { return a.time < k.time; });
    clip.curves.push_back(std::move(b));
  }
}

// Used for clip events and for a state's end event. Only the function name is required; a missing
// time or int keeps the default of the spec.
AnimationEventSpec ReadEvent(const Json& je, const Where& where) {
  if (!je.is_object()) where.fail("an event must be an object");
  AnimationEventSpec e;
  e.function = Text(je, "function", where);
  if (je.contains("time")) e.time = Number(je["time"], where);
  if (je.contains("int")) {
    if (!je["int"].is_number_integer()) where.fail("\"int\" must be an integer");
    e.intParameter = je["int"].get<int>();
  }
  return e;
}

std::string FilePath(const std::string& name) { return Application::AssetPath("animations/" + name + ".json"); }

Json ReadFile(const std::string& name) {
  // Names are asset names, never paths that leave the animations folder.
  if (name.empty() || name.find("..") != std::string::npos || name.front() == '/')
    throw LoadError("animations/" + name + ".json: not a valid animation name");
  std::ifstream in(FilePath(name));
  if (!in) throw LoadError("animations/" + name + ".json: file not found");
  try {
    return Json::parse(in);
  } catch (const std::exception& e) {
    // Parser errors are rethrown as LoadError, the type that Animation::EnsureClip catches.
    throw LoadError("animations/" + name + ".json: " + e.what());
  }
}

// The cache shares ownership with its users, so a clip in use outlives the clearing of the cache.
std::map<std::string, std::shared_ptr<const AnimationClip>>& ClipCache() {
  static std::map<std::string, std::shared_ptr<const AnimationClip>> c;
  return c;
}
std::map<std::string, std::shared_ptr<const AnimatorController>>& ControllerCache() {
  static std::map<std::string, std::shared_ptr<const AnimatorController>> c;
  return c;
}

}  // namespace

std::shared_ptr<AnimationClip> AnimationClip::FromJson(const Json& j, const std::string& name, const std::string& file) {
  Where where{file, name};
  if (!j.is_object()) where.fail("a clip must be an object");
  auto clip = std::make_shared<AnimationClip>();
  clip->name = name;
  if (auto it = j.find("curves"); it != j.end()) {
    if (!it->is_array()) where.fail("\"curves\" must be a list");
    // The index becomes part of the field name, so an error in the third curve of "run" is
    // reported at "run.curves[2]".
    for (size_t i = 0; i < it->size(); ++i) ReadCurve((*it)[i], *clip, {file, name + ".curves[" + std::to_string(i) + "]"});
  }
  if (auto it = j.find("events"); it != j.end()) {
    if (!it->is_array()) where.fail("\"events\" must be a list");
    for (size_t i = 0; i < it->size(); ++i)
      clip->events.push_back(ReadEvent((*it)[i], {file, name + ".events[" + std::to_string(i) + "]"}));
    // Puts events in time order, keeping file order for those at the same time.
    std::stable_sort(clip->events.begin(), clip->events.end(),
                     [](const AnimationEventSpec& a, const AnimationEventSpec& b) { return a.time < b.time; });
  }
  // Without an explicit length, the clip ends at its last key or event, whichever is later: a last
  // key at 1.5 s and an event at 2 s give 2. An explicit "length" replaces this value even when it
  // is shorter.
  float last = 0;
  // ReadCurve refuses an empty key list, so back() has a key to return.
  for (const auto& c : clip->curves) last = std::max(last, c.curve.keys.back().time);
  for (const auto& e : clip->events) last = std::max(last, e.time);
  clip->length = last;
  if (auto it = j.find("length"); it != j.end()) clip->length = Number(*it, {file, name + ".length"});
  if (clip->length < 0) where.fail("length must not be negative");
  if (auto it = j.find("loop"); it != j.end()) {
    if (!it->is_boolean()) Where{file, name + ".loop"}.fail("expected true or false");
    clip->loop = it->get<bool>();
  }
  return clip;
}

std::shared_ptr<const AnimationClip> AnimationClip::Load(const std::string& name) {
  auto& cache = ClipCache();
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  Json j = ReadFile(name);
  std::string file = "animations/" + name + ".json";
  if (!j.is_object() || !j.contains("clip")) throw LoadError(file + ": expected an object with \"clip\"");
  auto clip = FromJson(j["clip"], name, file);
  // Reached only after a successful read, so a name that failed is read from disk again on the
  // next call.
  cache[name] = clip;
  return clip;
}

// Gives the index used by transitions and the default state, or -1 when no state has the name.
int AnimatorController::FindState(const std::string& state) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == state) return static_cast<int>(i);
  return -1;
}

// The order of the sections matters: parameters and states are read first because transitions are
// checked against both and store states as indexes.
std::shared_ptr<AnimatorController> AnimatorController::FromJson(const Json& j, const std::string& name,
                                                                 const std::string& file) {
  Where where{file, "controller"};
  if (!j.is_object()) where.fail("must be an object");
  auto ctl = std::make_shared<AnimatorController>();
  ctl->name = name;
  if (auto it = j.find("parameters"); it != j.end()) {
    if (!it->is_array()) where.fail("\"parameters\" must be a list");
    for (size_t i = 0; i < it->size(); ++i) {
      Where w{file, "parameters[" + std::to_string(i) + "]"};
      const Json& jp = (*it)[i];
      if (!jp.is_object()) w.fail("must be an object");
      AnimatorParameterSpec p;
      p.name = Text(jp, "name", w);
      std::string type = Text(jp, "type", w);
      if (type == "float") p.type = AnimatorParameterType::Float;
      else if (type == "int") p.type = AnimatorParameterType::Int;
      else if (type == "bool") p.type = AnimatorParameterType::Bool;
      else if (type == "trigger") p.type = AnimatorParameterType::Trigger;
      else w.fail("type must be float, int, bool or trigger");
      if (auto d = jp.find("default"); d != jp.end()) {
        // Defaults of all parameter types share one float, with true stored as 1 and false as 0.
        if (d->is_boolean()) p.defaultValue = d->get<bool>() ? 1.0f : 0.0f;
        else p.defaultValue = Number(*d, w);
      }
      ctl->parameters.push_back(p);
    }
  }
  auto states = j.find("states");
  if (states == j.end() || !states->is_array() || states->empty()) where.fail("\"states\" must be a non-empty list");
  for (size_t i = 0; i < states->size(); ++i) {
    Where w{file, "states[" + std::to_string(i) + "]"};
    const Json& js = (*states)[i];
    if (!js.is_object()) w.fail("must be an object");
    AnimatorStateSpec s;
    s.name = Text(js, "name", w);
    // Names must be unique because transitions and defaultState refer to states by name, and
    // FindState would only ever reach the first.
    if (ctl->FindState(s.name) >= 0) w.fail("a second state named \"" + s.name + "\"");
    if (auto c = js.find("clip"); c != js.end() && !c->is_null()) {
      // A text names a clip file, loaded through the shared cache. An object is a clip written in
      // place: it takes the state's name and belongs to this controller alone. With null or no
      // entry the state has no clip.
      if (c->is_string()) s.clip = AnimationClip::Load(c->get<std::string>());
      else s.clip = AnimationClip::FromJson(*c, s.name, file);
    }
    if (auto sp = js.find("speed"); sp != js.end()) s.speed = Number(*sp, w);
    if (auto e = js.find("endEvent"); e != js.end()) {
      s.endEvent = ReadEvent(*e, w);
      // The flag tells a state with an end event from one whose endEvent is just the default.
      s.hasEndEvent = true;
    }
    ctl->states.push_back(std::move(s));
  }
  if (auto d = j.find("defaultState"); d != j.end()) {
    if (!d->is_string()) where.fail("\"defaultState\" must be a text");
    ctl->defaultState = ctl->FindState(d->get<std::string>());
    if (ctl->defaultState < 0) where.fail("no state named \"" + d->get<std::string>() + "\" for defaultState");
  }
  if (auto it = j.find("transitions"); it != j.end()) {
    if (!it->is_array()) where.fail("\"transitions\" must be a list");
    for (size_t i = 0; i < it->size(); ++i) {
      Where w{file, "transitions[" + std::to_string(i) + "]"};
      const Json& jt = (*it)[i];
      if (!jt.is_object()) w.fail("must be an object");
      AnimatorTransition t;
      std::string from = Text(jt, "from", w), to = Text(jt, "to", w);
      // "Any" is stored as -1, which is also FindState's answer for an unknown name. The check
      // below therefore looks at the text too, so that only a real miss fails.
      t.from = from == "Any" ? -1 : ctl->FindState(from);
      if (from != "Any" && t.from < 0) w.fail("no state named \"" + from + "\"");
      t.to = ctl->FindState(to);
      if (t.to < 0) w.fail("no state named \"" + to + "\"");
      if (auto e = jt.find("hasExitTime"); e != jt.end()) t.hasExitTime = e->is_boolean() && e->get<bool>();
      if (auto e = jt.find("exitTime"); e != jt.end()) t.exitTime = Number(*e, w);
      if (auto e = jt.find("canTransitionToSelf"); e != jt.end()) t.canTransitionToSelf = e->is_boolean() && e->get<bool>();
      if (auto cs = jt.find("conditions"); cs != jt.end()) {
        if (!cs->is_array()) w.fail("\"conditions\" must be a list");
        for (const Json& jc : *cs) {
          if (!jc.is_object()) w.fail("a condition must be an object");
          AnimatorCondition c;
          c.parameter = Text(jc, "parameter", w);
          bool known = false;
          // Catches a misspelled parameter at load time.
          for (const auto& p : ctl->parameters) known = known || p.name == c.parameter;
          if (!known) w.fail("no parameter named \"" + c.parameter + "\"");
          std::string mode = Text(jc, "mode", w);
          if (mode == "if") c.mode = ConditionMode::If;
          else if (mode == "ifNot") c.mode = ConditionMode::IfNot;
          else if (mode == "greater") c.mode = ConditionMode::Greater;
          else if (mode == "less") c.mode = ConditionMode::Less;
          else if (mode == "equals") c.mode = ConditionMode::Equals;
          else if (mode == "notEqual") c.mode = ConditionMode::NotEqual;
          else w.fail("mode must be if, ifNot, greater, less, equals or notEqual");
          if (auto th = jc.find("threshold"); th != jc.end()) c.threshold = Number(*th, w);
          t.conditions.push_back(c);
        }
      }
      // Such a transition would have nothing to decide when it is taken.
      if (!t.hasExitTime && t.conditions.empty()) w.fail("a transition needs conditions or an exit time");
      // Transitions keep their file order.
      ctl->transitions.push_back(std::move(t));
    }
  }
  return ctl;
}

std::shared_ptr<const AnimatorController> AnimatorController::Load(const std::string& name) {
  auto& cache = ControllerCache();
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  Json j = ReadFile(name);
  std::string file = "animations/" + name + ".json";
  if (!j.is_object() || !j.contains("controller")) throw LoadError(file + ": expected an object with \"controller\"");
  // Clips named by the states are loaded during this call, so a missing clip file makes the whole
  // controller fail and nothing is cached for it.
  auto ctl = FromJson(j["controller"], name, file);
  cache[name] = ctl;
  return ctl;
}

// Later Load calls read the files again. Clips and controllers still held elsewhere stay alive and
// unchanged, so old and new copies of one name can exist side by side.
void ClearAnimationCache() {
  ClipCache().clear();
  ControllerCache().clear();
}

}  // namespace engine
