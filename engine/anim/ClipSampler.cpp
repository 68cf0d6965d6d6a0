#include "engine/anim/ClipSampler.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Transform.h"

namespace engine {

namespace {

// Finds one reflected field by name.
class FieldFinder final : public Fields {
 public:
  explicit FieldFinder(std::string name) : name_(std::move(name)) {}
  void visit(const char* name, void* value, const FieldCodec& codec) override {
    if (!value_ && name_ == name) {
      value_ = value;
      codec_ = &codec;
    }
  }
  void* value_ = nullptr;
  const FieldCodec* codec_ = nullptr;

 private:
  std::string name_;
};

int AxisIndex(const std::string& s) {
  if (s == "x" || s == "r") return 0;
  if (s == "y" || s == "g") return 1;
  if (s == "z" || s == "b") return 2;
  if (s == "w" || s == "a") return 3;
  return -1;
}

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

Component* FindComponentByTypeName(GameObject& go, const std::string& type) {
  for (size_t i = 0; i < go.componentCount(); ++i) {
    Component& c = go.componentAt(i);
    if (!c.destroyPending() && c.type().name() == type) return &c;
  }
  return nullptr;
}

}  // namespace

void ClipSampler::Bind(GameObject& root, std::shared_ptr<const AnimationClip> clip) {
  clip_ = std::move(clip);
  bindings_.clear();
  if (!clip_) return;
  for (const CurveBinding& cb : clip_->curves) {
    auto fail = [&](const std::string& why) {
      Log::Warning("Animation " + clip_->name + ": " + (cb.path.empty() ? root.name() : cb.path) + " " + cb.property +
                   ": " + why);
    };
    GameObject* target = cb.path.empty() ? &root : root.FindChild(cb.path);
    if (!target) {
      fail("no such object");
      continue;
    }
    Binding b;
    b.object = target;
    b.curve = &cb.curve;
    std::vector<std::string> parts = Split(cb.property);
    const std::string& head = parts[0];
    auto axis = [&](size_t i) { return parts.size() > i ? AxisIndex(parts[i]) : -1; };
    if (head == "active" && parts.size() == 1) {
      b.kind = Kind::Active;
    } else if ((head == "localPosition" || head == "localScale" || head == "localEulerAngles") && parts.size() == 2) {
      b.kind = head == "localPosition" ? Kind::LocalPosition : head == "localScale" ? Kind::LocalScale : Kind::LocalEuler;
      b.component = axis(1);
      if (b.component < 0 || b.component > 2) {
        fail("expected .x, .y or .z");
        continue;
      }
    } else {
      // "<Component>.<field>[.<channel>]"; the RectTransform shortcuts name the field directly.
      if (head == "anchoredPosition" || head == "sizeDelta") parts.insert(parts.begin(), "RectTransform");
      if (parts.size() < 2) {
        fail("unknown property");
        continue;
      }
      Component* c = FindComponentByTypeName(*target, parts[0]);
      if (!c) {
        fail("no " + parts[0] + " component");
        continue;
      }
      b.owner = c;
      if (parts[1] == "enabled" && parts.size() == 2) {
        b.kind = Kind::Enabled;
      } else {
        FieldFinder finder(parts[1]);
        c->Reflect(finder);
        if (!finder.value_) {
          fail("no field " + parts[1]);
          continue;
        }
        b.field = finder.value_;
        const FieldCodec* codec = finder.codec_;
        int ch = axis(2);
        if (codec == &CodecOf<float>() && parts.size() == 2) b.kind = Kind::Float;
        else if (codec == &CodecOf<int>() && parts.size() == 2) b.kind = Kind::Int;
        else if (codec == &CodecOf<bool>() && parts.size() == 2) b.kind = Kind::Bool;
        else if (codec == &CodecOf<Color>() && ch >= 0) b.kind = Kind::Floats;
        else if (codec == &CodecOf<Vec2>() && ch >= 0 && ch < 2) b.kind = Kind::Floats;
        else if (codec == &CodecOf<Vec3>() && ch >= 0 && ch < 3) b.kind = Kind::Floats;
        else if (codec == &CodecOf<Vec4>() && ch >= 0) b.kind = Kind::Floats;
        else {
          fail("not an animatable field (numbers, truth values, colours and vectors with a channel)");
          continue;
        }
        b.component = ch;
      }
    }
    bindings_.push_back(b);
  }
}

void ClipSampler::Sample(float time) {
  for (Binding& b : bindings_) {
    GameObject* go = b.object.get();
    if (!go) continue;
    float v = b.curve->Evaluate(time);
    switch (b.kind) {
      case Kind::Active: {
        bool on = v >= 0.5f;
        if (go->activeSelf() != on) go->SetActive(on);
        break;
      }
      case Kind::LocalPosition: {
        Vec3 p = go->transform().localPosition();
        (&p.x)[b.component] = v;
        go->transform().setLocalPosition(p);
        break;
      }
      case Kind::LocalScale: {
        Vec3 s = go->transform().localScale();
        (&s.x)[b.component] = v;
        go->transform().setLocalScale(s);
        break;
      }
      case Kind::LocalEuler: {
        Vec3 e = go->transform().localEulerAngles();
        (&e.x)[b.component] = v;
        go->transform().setLocalEulerAngles(e);
        break;
      }
      case Kind::Enabled:
        if (Component* c = b.owner.get()) c->setEnabled(v >= 0.5f);
        break;
      case Kind::Float:
        if (b.owner) *static_cast<float*>(b.field) = v;
        break;
      case Kind::Int:
        if (b.owner) *static_cast<int*>(b.field) = static_cast<int>(std::lround(v));
        break;
      case Kind::Bool:
        if (b.owner) *static_cast<bool*>(b.field) = v >= 0.5f;
        break;
      case Kind::Floats:
        // Colour and vector types are plain runs of floats.
        if (b.owner) static_cast<float*>(b.field)[b.component] = v;
        break;
    }
  }
}

void SendAnimationEvent(const AnimationEventSpec& e, GameObject& target, Event<const std::string&, int>* extra) {
  std::vector<Ref<Component>> handlers;
  for (size_t i = 0; i < target.componentCount(); ++i)
    if (dynamic_cast<IAnimationEventHandler*>(&target.componentAt(i))) handlers.emplace_back(&target.componentAt(i));
  for (auto& ref : handlers) {
    Component* c = ref.get();
    if (!c || c->destroyPending() || !c->isActiveAndEnabled()) continue;
    dynamic_cast<IAnimationEventHandler*>(c)->OnAnimationEvent(e.function, e.intParameter);
  }
  if (extra) extra->Invoke(e.function, e.intParameter);
}

void SendAnimationEvents(const AnimationClip& clip, float from, float to, GameObject& target,
                         Event<const std::string&, int>* extra, const std::function<bool()>& alive) {
  Ref<GameObject> keep(&target);
  auto inWindow = [&](float t) {
    if (from < 0) return t <= to;
    if (from <= to) return t > from && t <= to;
    return t > from || t <= to;  // wrapped around the loop point
  };
  if (from > to && from >= 0) {
    // Wrapped: the end of the loop first, then its start.
    for (const auto& e : clip.events)
      if (e.time > from) {
        if (!keep || !alive()) return;
        SendAnimationEvent(e, target, extra);
      }
    for (const auto& e : clip.events)
      if (e.time <= to) {
        if (!keep || !alive()) return;
        SendAnimationEvent(e, target, extra);
      }
    return;
  }
  for (const auto& e : clip.events)
    if (inWindow(e.time)) {
      if (!keep || !alive()) return;
      SendAnimationEvent(e, target, extra);
    }
}

}  // namespace engine
