/*
 * Scrolls a content rectangle inside a view rectangle by rewriting the content's anchored
 * position. Drag and wheel handlers set the position directly, while LateUpdate applies the
 * spring, inertia and clamping, measures the drag velocity and reports changes. All of them work
 * from two boxes in the view's local space, which UpdateBounds refreshes and CalculateOffset
 * compares to find how far the content has left an edge. CalculateOffset does not refresh the
 * boxes itself, so UpdateBounds has to run first whenever the content or view may have moved.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/ui/RectTransform.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(ScrollRect)

namespace {
// How far the content follows a drag beyond the edge: less and less the further it goes.
float RubberDelta(float overStretching, float viewSize) {
  // An empty view has no room to stretch into, and the division below needs a nonzero size.
  if (viewSize <= 0) return 0;
  // The result approaches viewSize but never reaches it: with a view of 100, an overstretch of 100
  // gives (1 - 1 / 1.55) * 100, about 35.5. The sign follows overStretching.
  return (1 - 1 / (std::fabs(overStretching) * 0.55f / viewSize + 1)) * viewSize * mathf::Sign(overStretching);
}

// Critically damped spring toward `target` (the standard smooth-damp step).
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  // The floor keeps omega finite when the smoothing time is zero.
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * dt;
  // A polynomial approximation of exp(-x), which is the decay over this step.
  float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  float out = target + (change + temp) * e;
  // No overshoot past the target.
  if ((target - current > 0) == (out > target)) {
    out = target;
    // out equals target here, so the velocity becomes zero. dt must not be zero, which LateUpdate
    // checks before calling.
    velocity = (out - target) / dt;
  }
  return out;
}
}  // namespace

// Without an assigned viewport the view is this object's own rectangle. The result is null when
// the object has no RectTransform either.
RectTransform* ScrollRect::viewRect() const {
  if (RectTransform* v = viewport.get()) return v;
  return GetComponent<RectTransform>();
}

void ScrollRect::UpdateBounds() {
  RectTransform* view = viewRect();
  RectTransform* c = content.get();
  // Without a view both boxes keep their previous values.
  if (!view) return;
  UiRect vr = view->rect();
  viewBounds_ = {vr.min(), vr.max()};
  if (!c) {
    contentBounds_ = {};
    return;
  }
  // The content's corners in the view's space.
  Vec3 corners[4];
  // Going through world space takes the scale and rotation between content and view into account.
  // For rotated content the result is the axis-aligned box around its corners.
  c->GetWorldCorners(corners);
  Mat4 toView = view->transform().worldToLocalMatrix();
  Vec2 mn{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
  Vec2 mx{-mn.x, -mn.y};
  for (const Vec3& w : corners) {
    Vec2 p = toView.MultiplyPoint3x4(w).xy();
    mn = {std::min(mn.x, p.x), std::min(mn.y, p.y)};
    mx = {std::max(mx.x, p.x), std::max(mx.y, p.y)};
  }
  // Content smaller than the view: treat it as view-sized around its pivot,
  // so that it rests where its pivot says rather than at an edge.
  Vec2 size = mx - mn, centre = (mn + mx) * 0.5f;
  // Positive where the view is larger than the content. Example for a view 0..100 and content
  // 0..50 with pivot.x 0: excess is 50, the centre moves from 25 to 50 and the box becomes 0..100,
  // so no correction is due. With pivot.x 1 the box would grow to the left instead.
  Vec2 excess = viewBounds_.size() - size;
  Vec2 pivot = c->pivot();
  if (excess.x > 0) {
    centre.x -= excess.x * (pivot.x - 0.5f);
    size.x = viewBounds_.size().x;
  }
  if (excess.y > 0) {
    centre.y -= excess.y * (pivot.y - 0.5f);
    size.y = viewBounds_.size().y;
  }
  contentBounds_ = {centre - size * 0.5f, centre + size * 0.5f};
}

// Returns the correction that brings the content back to the edge after a further move by `delta`,
// or zero on an axis that is off or in range. Example: with a view 0..100 and content 10..210, the
// left edge lies 10 inside the view, so minOffset and the result are -10. Gaps up to 0.001 count
// as rounding noise.
Vec2 ScrollRect::CalculateOffset(Vec2 delta) const {
  Vec2 offset;
  if (movementType == MovementType::Unrestricted) return offset;
  Vec2 mn = contentBounds_.min, mx = contentBounds_.max;
  if (horizontal) {
    mn.x += delta.x;
    mx.x += delta.x;
    float maxOffset = viewBounds_.max.x - mx.x, minOffset = viewBounds_.min.x - mn.x;
    if (minOffset < -0.001f) offset.x = minOffset;
    else if (maxOffset > 0.001f) offset.x = maxOffset;
  }
  if (vertical) {
    mn.y += delta.y;
    mx.y += delta.y;
    float maxOffset = viewBounds_.max.y - mx.y, minOffset = viewBounds_.min.y - mn.y;
    if (maxOffset > 0.001f) offset.y = maxOffset;
    else if (minOffset < -0.001f) offset.y = minOffset;
  }
  return offset;
}

// A disabled axis keeps its current coordinate, so callers can pass both. The boxes are refreshed
// only when the position really changes.
void ScrollRect::SetContentAnchoredPosition(Vec2 p) {
  RectTransform* c = content.get();
  if (!c) return;
  Vec2 cur = c->anchoredPosition();
  if (!horizontal) p.x = cur.x;
  if (!vertical) p.y = cur.y;
  if (p != cur) {
    c->setAnchoredPosition(p);
    UpdateBounds();
  }
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  // Stops gliding content before a drag has begun, without touching its position.
  velocity_ = {};
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
  if (e.button != InputButton::Left || !isActiveAndEnabled() || !content) return;
  UpdateBounds();
  pointerStartLocal_ = {};
  RectTransformUtility::ScreenPointToLocalPointInRectangle(*viewRect(), e.position, e.pressEventCamera(),
                                                           pointerStartLocal_);
  // Together with pointerStartLocal_ this is the fixed origin of the drag. OnDrag measures from it
  // each time rather than adding up steps, so edge corrections do not build up and the content
  // returns with the pointer.
  contentStartPosition_ = content->anchoredPosition();
  dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
  if (!dragging_ || e.button != InputButton::Left || !isActiveAndEnabled() || !content) return;
  Vec2 local;
  if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*viewRect(), e.position, e.pressEventCamera(), local))
    return;
  UpdateBounds();
  Vec2 position = contentStartPosition_ + (local - pointerStartLocal_);
  // The boxes describe the content where it is now, so the proposed position is passed as a
  // difference from the current one.
  Vec2 offset = CalculateOffset(position - content->anchoredPosition());
  position += offset;
  // `position` now rests at the edge. Subtracting the damped offset lets it go past again, but
  // less than the pointer did: in a view of 100, an offset of -100 leaves the content about 35.5
  // beyond the edge.
  if (movementType == MovementType::Elastic) {
    if (offset.x != 0) position.x -= RubberDelta(offset.x, viewBounds_.size().x);
    if (offset.y != 0) position.y -= RubberDelta(offset.y, viewBounds_.size().y);
  }
  SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  // velocity_ stays as measured during the drag, and LateUpdate carries on from it.
  dragging_ = false;
}

void ScrollRect::OnScroll(PointerEventData& e) {
  if (!isActiveAndEnabled() || !content) return;
  UpdateBounds();
  Vec2 delta = e.scrollDelta;
  // Screen y grows upward, wheel "down" scrolls the content up.
  delta.y *= -1;
  // With a single scroll axis, the stronger wheel component drives it, so a vertical wheel also
  // moves a horizontal list.
  if (vertical && !horizontal) {
    if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
    delta.x = 0;
  }
  if (horizontal && !vertical) {
    if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
    delta.y = 0;
  }
  Vec2 position = content->anchoredPosition() + delta * scrollSensitivity;
  // Only Clamped is corrected here. Elastic content may pass the edge, and LateUpdate then springs
  // it back.
  if (movementType == MovementType::Clamped) position += CalculateOffset(position - content->anchoredPosition());
  SetContentAnchoredPosition(position);
  UpdateBounds();
}

void ScrollRect::LateUpdate() {
  RectTransform* c = content.get();
  if (!c) return;
  UpdateBounds();
  float dt = Time::unscaledDeltaTime();
  Vec2 offset = CalculateOffset({});
  // Settling runs only when not dragging, and dt must be positive because SmoothDamp divides by
  // it.
  if (!dragging_ && (offset != Vec2{} || velocity_ != Vec2{}) && dt > 0) {
    Vec2 position = c->anchoredPosition();
    for (int axis = 0; axis < 2; ++axis) {
      float& pos = axis == 0 ? position.x : position.y;
      float& vel = axis == 0 ? velocity_.x : velocity_.y;
      float off = axis == 0 ? offset.x : offset.y;
      if (movementType == MovementType::Elastic && off != 0) {
        float speed = vel;
        // pos + off is the resting position at the edge. SmoothDamp updates `speed` too, and a
        // remainder below 1 unit per second is dropped so that the motion ends.
        pos = SmoothDamp(pos, pos + off, speed, elasticity, dt);
        if (std::fabs(speed) < 1) speed = 0;
        vel = speed;
      } else if (inertia) {
        // The power makes the decay independent of the frame rate: at 0.135, half a second leaves
        // about 0.37 of the velocity and a full second 0.135.
        vel *= std::pow(decelerationRate, dt);
        if (std::fabs(vel) < 1) vel = 0;
        pos += vel * dt;
      } else {
        vel = 0;
      }
    }
    if (movementType == MovementType::Clamped) {
      // Inertia may have carried the content past the edge in this step, so the new position is
      // tested again before it is written.
      offset = CalculateOffset(position - c->anchoredPosition());
      position += offset;
    }
    SetContentAnchoredPosition(position);
  }
  if (dragging_ && inertia && dt > 0) {
    // prevPosition_ still holds the last recorded position, so this must precede UpdatePrevData.
    // The blend evens out jerky pointer steps: at dt 0.02 the new value weighs 0.2, and from 0.1
    // upwards it replaces the old one.
    Vec2 newVelocity = (c->anchoredPosition() - prevPosition_) / dt;
    velocity_ = Vec2::Lerp(velocity_, newVelocity, std::min(1.0f, dt * 10));
  }
  if (!hasPrev_ || viewBounds_ != prevViewBounds_ || contentBounds_ != prevContentBounds_ ||
      c->anchoredPosition() != prevPosition_) {
    // Recorded before the event is raised, so content moved by a listener counts as a new change
    // in the next LateUpdate.
    UpdatePrevData();
    onValueChanged.Invoke(normalizedPosition());
  }
}

void ScrollRect::UpdatePrevData() {
  prevPosition_ = content ? content->anchoredPosition() : Vec2{};
  prevViewBounds_ = viewBounds_;
  prevContentBounds_ = contentBounds_;
  hasPrev_ = true;
}

float ScrollRect::horizontalNormalizedPosition() {
  UpdateBounds();
  float cs = contentBounds_.size().x, vs = viewBounds_.size().x;
  // Nothing is hidden, so there is no range to divide by, and the answer is one end or the other.
  if (cs <= vs || mathf::Approximately(cs, vs)) return viewBounds_.min.x > contentBounds_.min.x ? 1.0f : 0.0f;
  // Example: a view 0..100 and content -50..250 hide 200, of which 50 lie to the left, giving
  // 0.25.
  return (viewBounds_.min.x - contentBounds_.min.x) / (cs - vs);
}

float ScrollRect::verticalNormalizedPosition() {
  UpdateBounds();
  float cs = contentBounds_.size().y, vs = viewBounds_.size().y;
  if (cs <= vs || mathf::Approximately(cs, vs)) return viewBounds_.min.y > contentBounds_.min.y ? 1.0f : 0.0f;
  return (viewBounds_.min.y - contentBounds_.min.y) / (cs - vs);
}

Vec2 ScrollRect::normalizedPosition() { return {horizontalNormalizedPosition(), verticalNormalizedPosition()}; }

void ScrollRect::setNormalizedPosition(Vec2 v) {
  SetNormalizedPosition(v.x, 0);
  SetNormalizedPosition(v.y, 1);
}

void ScrollRect::SetNormalizedPosition(float value, int axis) {
  RectTransform* c = content.get();
  if (!c) return;
  UpdateBounds();
  float hidden = axis == 0 ? contentBounds_.size().x - viewBounds_.size().x : contentBounds_.size().y - viewBounds_.size().y;
  float viewMin = axis == 0 ? viewBounds_.min.x : viewBounds_.min.y;
  float contentMin = axis == 0 ? contentBounds_.min.x : contentBounds_.min.y;
  // The inverse of the normalized getters: value 0.25 with 200 hidden puts the content's minimum
  // 50 before the view's. `value` is not clamped, and the write below also works on an axis that
  // dragging leaves alone.
  float wantedMin = viewMin - value * hidden;
  Vec2 p = c->anchoredPosition();
  float& along = axis == 0 ? p.x : p.y;
  float next = along + wantedMin - contentMin;
  if (std::fabs(along - next) > 0.01f) {
    along = next;
    c->setAnchoredPosition(p);
    (axis == 0 ? velocity_.x : velocity_.y) = 0;
    UpdateBounds();
  }
}

void ScrollRect::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("content", content);
  f.field("viewport", viewport);
  f.field("horizontal", horizontal);
  f.field("vertical", vertical);
  f.field("movementType", movementType);
  f.field("elasticity", elasticity);
  f.field("inertia", inertia);
  f.field("decelerationRate", decelerationRate);
  f.field("scrollSensitivity", scrollSensitivity);
}

// Forces the first LateUpdate with content to raise onValueChanged, even if nothing has moved
// since the component was disabled.
void ScrollRect::OnEnable() { hasPrev_ = false; }
void ScrollRect::OnDisable() {
  dragging_ = false;
  velocity_ = {};
}

}  // namespace engine
