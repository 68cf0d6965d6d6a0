// Small builders for UI test scenes: a screen-overlay canvas with a ray
// caster, an event system, rectangles and buttons.
#pragma once

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Raycaster.h"
#include "engine/ui/RectTransform.h"

namespace cragway::test {

inline engine::GameObject* MakeEventSystem() {
  engine::GameObject* go = engine::GameObject::Create("EventSystem");
  go->AddComponent<engine::EventSystem>();
  return go;
}

// Pass another ray caster type to test with it in place of the default. The root rect is updated
// explicitly at the end, so children can be laid out against it before a frame has run.
template <class Raycaster = engine::GraphicRaycaster>
engine::Canvas* MakeCanvas(const std::string& name, int sortingOrder = 0) {
  engine::GameObject* go = engine::GameObject::Create(name);
  go->AddComponent<engine::RectTransform>();
  auto* canvas = go->AddComponent<engine::Canvas>();
  canvas->sortingOrder = sortingOrder;
  go->AddComponent<Raycaster>();
  canvas->UpdateRootRect();
  return canvas;
}

// Both anchors get the same point, so the rect does not stretch with its parent and `size` is its
// real size: {100, 40} stays 100 by 40 in a parent of any size. The default anchor measures the
// position from the parent's centre.
inline engine::RectTransform* MakeRect(engine::GameObject& parent, const std::string& name, engine::Vec2 anchoredPosition,
                                       engine::Vec2 size, engine::Vec2 anchor = {0.5f, 0.5f}) {
  engine::GameObject* go = engine::GameObject::CreateChild(parent, name);
  auto* rt = go->AddComponent<engine::RectTransform>();
  rt->setAnchorMin(anchor);
  rt->setAnchorMax(anchor);
  rt->setSizeDelta(size);
  rt->setAnchoredPosition(anchoredPosition);
  return rt;
}

// The Image is added before the Button, so the graphic is already on the object when the Button
// arrives.
inline engine::Button* MakeButton(engine::GameObject& parent, const std::string& name, engine::Vec2 position,
                                  engine::Vec2 size = {100, 40}) {
  engine::RectTransform* rt = MakeRect(parent, name, position, size);
  rt->gameObject().AddComponent<engine::Image>();
  return rt->gameObject().AddComponent<engine::Button>();
}

}  // namespace cragway::test
