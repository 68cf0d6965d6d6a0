// Ray casters find the UI objects under a screen point for the event system.
// GraphicRaycaster tests the graphics of its canvas; subclasses can change
// the order among ray casters (sortOrderPriority) or drop hits (override
// Raycast, call the base and filter, or set hitFilter).
#pragma once

#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/EventData.h"

namespace engine {

class Camera;
class Canvas;

class BaseRaycaster : public Component {
  ENGINE_COMPONENT(BaseRaycaster)

  // Appends the hits under the event's position (nearest first).
  virtual void Raycast(PointerEventData& eventData, std::vector<RaycastResult>& results) = 0;
  // The camera whose view the screen point is in; null for overlays.
  virtual Camera* eventCamera() const { return nullptr; }
  // Higher wins when ray casters are ordered against each other.
  virtual int sortOrderPriority() const;
  virtual int renderOrderPriority() const;

  // Every enabled ray caster, in the order they were enabled.
  static const std::vector<BaseRaycaster*>& all();

  void OnEnable() override;
  void OnDisable() override;

 private:
  bool registered_ = false;
};

class GraphicRaycaster : public BaseRaycaster {
  ENGINE_COMPONENT(GraphicRaycaster)

  // Skip graphics turned away from the viewer.
  bool ignoreReversedGraphics = true;
  // Optional: a hit is kept only when this returns true.
  std::function<bool(const RaycastResult&)> hitFilter;

  void Raycast(PointerEventData& eventData, std::vector<RaycastResult>& results) override;
  Camera* eventCamera() const override;
  int sortOrderPriority() const override;
  int renderOrderPriority() const override;
  Canvas* canvas() const;

  void Reflect(Fields& f) override;
};

}  // namespace engine
