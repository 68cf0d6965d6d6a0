// Drives UI headless through scripted input and the frame loop: clicks at a
// screen point or on an object's centre, drags over several frames, key
// presses. Installs a fresh ScriptedInput on construction and removes it on
// destruction.
#pragma once

#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace cragway::test {

class UiHarness {
 public:
  UiHarness() : input_(engine::ScriptedInput::Install()) {}
  ~UiHarness() { engine::Input::SetBackend(nullptr); }
  UiHarness(const UiHarness&) = delete;
  UiHarness& operator=(const UiHarness&) = delete;

  engine::ScriptedInput& input() { return input_; }

  void Frames(int n, double dt = 1.0 / 60.0) {
    for (int i = 0; i < n; ++i) engine::Runtime::Get().Frame(dt);
  }

  // The centre of an object's rectangle in screen pixels.
  static engine::Vec2 ScreenCenterOf(const engine::GameObject& go) {
    auto* rt = go.GetComponent<engine::RectTransform>();
    if (!rt) return {};
    engine::Vec3 c[4];
    rt->GetWorldCorners(c);
    engine::Vec3 centre = (c[0] + c[2]) * 0.5f;
    engine::Camera* cam = nullptr;
    for (const engine::GameObject* g = &go; g; g = g->parent())
      if (auto* cv = g->GetComponent<engine::Canvas>()) {
        cam = cv->eventCamera();
        break;
      }
    return engine::RectTransformUtility::WorldToScreenPoint(cam, centre);
  }

  // Moves there, presses and releases, one frame each.
  void Click(engine::Vec2 p) {
    input_.MovePointer(p);
    Frames(1);
    input_.PointerDown(p);
    Frames(1);
    input_.PointerUp(p);
    Frames(1);
  }
  void Click(const engine::GameObject& go) { Click(ScreenCenterOf(go)); }

  // Presses at `from`, moves to `to` in `frames` equal steps (one per frame)
  // and releases there unless told not to.
  void Drag(engine::Vec2 from, engine::Vec2 to, int frames, bool release = true, double dt = 1.0 / 60.0) {
    input_.MovePointer(from);
    Frames(1, dt);
    input_.PointerDown(from);
    Frames(1, dt);
    for (int i = 1; i <= frames; ++i) {
      float t = static_cast<float>(i) / static_cast<float>(frames);
      input_.MovePointer(engine::Vec2::Lerp(from, to, t));
      Frames(1, dt);
    }
    if (release) {
      input_.PointerUp(to);
      Frames(1, dt);
    }
  }

  // Key down in one frame, up in the next.
  void PressKey(int key) {
    input_.Tap(key);
    Frames(2);
  }

 private:
  engine::ScriptedInput& input_;
};

}  // namespace cragway::test
