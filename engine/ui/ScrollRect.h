// ScrollRect: a view that moves its content with drags, the scroll wheel and
// inertia. While dragged the content follows the pointer (with a rubber-band
// pull beyond the edges when Elastic); after release it keeps the release
// velocity, decaying by decelerationRate per second, and springs back inside
// the view over `elasticity` seconds (Elastic) or stops at the edge
// (Clamped). Positions are anchored positions of the content; normalized
// positions run 0..1 from the left/bottom edge to the right/top edge.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/EventInterfaces.h"

namespace engine {

class RectTransform;

class ScrollRect final : public Component,
                         public IInitializePotentialDragHandler,
                         public IBeginDragHandler,
                         public IDragHandler,
                         public IEndDragHandler,
                         public IScrollHandler {
  ENGINE_COMPONENT(ScrollRect)

  enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

  Ref<RectTransform> content;
  Ref<RectTransform> viewport;  // null: this object's rectangle
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  float elasticity = 0.1f;
  bool inertia = true;
  float decelerationRate = 0.135f;  // velocity kept after one second
  float scrollSensitivity = 1.0f;
  Event<Vec2> onValueChanged;  // the normalized position after each change

  Vec2 velocity() const { return velocity_; }
  void setVelocity(Vec2 v) { velocity_ = v; }
  bool dragging() const { return dragging_; }
  void StopMovement() { velocity_ = {}; }

  Vec2 normalizedPosition();
  void setNormalizedPosition(Vec2 v);
  float horizontalNormalizedPosition();
  void setHorizontalNormalizedPosition(float v) { SetNormalizedPosition(v, 0); }
  float verticalNormalizedPosition();
  void setVerticalNormalizedPosition(float v) { SetNormalizedPosition(v, 1); }

  void OnInitializePotentialDrag(PointerEventData& e) override;
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  void OnScroll(PointerEventData& e) override;

  void Reflect(Fields& f) override;
  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;

 private:
  struct Box {
    Vec2 min, max;
    Vec2 size() const { return max - min; }
    bool operator==(const Box&) const = default;
  };
  RectTransform* viewRect() const;
  void UpdateBounds();
  Vec2 CalculateOffset(Vec2 delta) const;
  void SetContentAnchoredPosition(Vec2 p);
  void SetNormalizedPosition(float value, int axis);
  void UpdatePrevData();

  Vec2 velocity_;
  bool dragging_ = false;
  Vec2 pointerStartLocal_;
  Vec2 contentStartPosition_;
  Box viewBounds_, contentBounds_, prevViewBounds_, prevContentBounds_;
  Vec2 prevPosition_;
  bool hasPrev_ = false;
};

}  // namespace engine
