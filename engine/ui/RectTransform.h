// RectTransform: the rectangle of a UI object, beside its Transform.
//
// The rectangle is placed in the parent's rectangle by two anchors (as
// fractions of the parent's size), a pivot (as a fraction of its own size), an
// anchored position (of the pivot, from the anchors' reference point) and a
// size delta (its size minus the anchors' span). It drives the x and y of the
// Transform's local position; z, rotation and scale stay the Transform's.
// A parent without a RectTransform counts as an empty rectangle at its origin.
//
// Moving the Transform directly (transform().setPosition) is honoured: the
// next placement takes the move into the anchored position, so code that
// positions UI objects in world space works as it does for any object.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/render/Texture.h"  // Rect

namespace engine {

// A rectangle in local units: (x, y) is the bottom-left corner.
struct UiRect {
  float x = 0, y = 0, width = 0, height = 0;
  constexpr Vec2 min() const { return {x, y}; }
  constexpr Vec2 max() const { return {x + width, y + height}; }
  constexpr Vec2 size() const { return {width, height}; }
  constexpr Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  constexpr float xMax() const { return x + width; }
  constexpr float yMax() const { return y + height; }
  constexpr bool Contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
  constexpr bool operator==(const UiRect&) const = default;
};

class RectTransform final : public Component {
  ENGINE_COMPONENT(RectTransform)

  enum class Axis { Horizontal = 0, Vertical = 1 };
  enum class Edge { Left, Right, Top, Bottom };

  Vec2 anchorMin() const { return a_.anchorMin; }
  void setAnchorMin(Vec2 v);
  Vec2 anchorMax() const { return a_.anchorMax; }
  void setAnchorMax(Vec2 v);
  Vec2 pivot() const { return a_.pivot; }
  void setPivot(Vec2 v);
  Vec2 anchoredPosition() const;
  void setAnchoredPosition(Vec2 v);
  Vec2 sizeDelta() const { return a_.sizeDelta; }
  void setSizeDelta(Vec2 v);
  // Offsets of the corners from the anchors (bottom-left, top-right).
  Vec2 offsetMin() const;
  void setOffsetMin(Vec2 v);
  Vec2 offsetMax() const;
  void setOffsetMax(Vec2 v);

  // The rectangle in this object's local space (relative to the pivot).
  UiRect rect() const;
  // Sets the size along one axis, keeping the anchors.
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  // Anchors to one edge of the parent and places the rectangle `inset` from it.
  void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

  // Corners in world space: bottom-left, top-left, top-right, bottom-right.
  void GetWorldCorners(Vec3 out[4]) const;
  void GetLocalCorners(Vec3 out[4]) const;

  // The parent's RectTransform, or null.
  RectTransform* parentRect() const;

  // Places this rectangle's Transform and then every RectTransform below it.
  // Setters do this themselves; the UI pass does it every frame for objects
  // moved by reparenting.
  void ApplySubtree();

  void Reflect(Fields& f) override;
  void Awake() override;
  void OnEnable() override;

 private:
  friend class RectPlacement;
  UiRect parentRectOrEmpty() const;
  UiRect rectIn(const UiRect& parent) const;  // rect() given the parent's rectangle
  Vec2 anchorReference(const UiRect& parent) const;  // where anchoredPosition is measured from
  void Apply();
  // Apply and ApplySubtree with the parent's rectangle already known, so a
  // subtree pass computes each rectangle once instead of once per descendant.
  void ApplyIn(const UiRect& parent);
  void ApplySubtreeIn(const UiRect& parent);
  void TakeExternalMove();
  void TakeExternalMoveIn(const UiRect& parent);

  // The placement fields in one block (compared whole by RectPlacement).
  struct Anchoring {
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition;
    Vec2 sizeDelta{100, 100};
  };
  Anchoring a_;
  // The local position this component last wrote, to notice outside moves.
  Vec2 written_;
  Transform* writtenParent_ = nullptr;
  bool hasWritten_ = false;
};

// The RectTransforms of a subtree in placement order, each with its parent's
// index, so that the per-frame placement needs no walk of the hierarchy. A
// placement is valid while GameObject::hierarchyVersion stays the same.
class RectPlacement {
 public:
  void Collect(RectTransform& root);
  // Does what root.ApplySubtree() does, but for inactive subtrees whose
  // parent rectangle stands: nothing runs on an inactive object, and a
  // rectangle placed again when it becomes active (RectTransform::OnEnable)
  // or when the hierarchy changes (a new Collect) ends up where a placement
  // every frame would have put it. Returns false, with the rest not placed,
  // when the hierarchy changed on the way (a callback of a move).
  bool Apply();

 private:
  // What a placement of a node depended on when it was last made here; while
  // all of it is the same, placing the node again would change nothing.
  // The rectangle's placement fields, the Transform's local x and y and
  // whether the last placement stands; compared bit for bit (a -0 or a NaN
  // only costs a placement).
  struct Inputs {
    RectTransform::Anchoring anchoring;
    float localX = 0, localY = 0;
    bool hasWritten = false;
    bool SameAs(const RectTransform& rt, const Transform& t) const {
      const Vec3 local = t.localPosition();
      return hasWritten == rt.hasWritten_ && std::memcmp(&local.x, &localX, sizeof(float)) == 0 &&
             std::memcmp(&local.y, &localY, sizeof(float)) == 0 &&
             std::memcmp(&anchoring, &rt.a_, sizeof anchoring) == 0;
    }
  };
  struct Node {
    RectTransform* rect;
    Transform* transform;
    int parent;  // index into nodes_, or -1 for the root
    uint32_t end = 0;     // one past the last node of its subtree
    bool active = true;   // active in the hierarchy when collected
    bool placed = false;  // `inputs` and the node's rectangle are known
    bool rectChanged = false;  // in the current Apply
    Inputs inputs;
  };
  void CollectFrom(RectTransform& rt, int parent);
  static Inputs InputsOf(const RectTransform& rt, const Transform& t);
  static_assert(sizeof(RectTransform::Anchoring) == 10 * sizeof(float), "compared as a block of floats");

  std::vector<Node> nodes_;
  std::vector<UiRect> rects_;
  UiRect outer_;
};

// Conversions between screen points and rectangles. `camera` null means a
// screen-overlay canvas (world units are screen pixels).
class Camera;
class RectTransformUtility {
 public:
  // The point where the screen ray meets the rectangle's plane, in its local
  // space; false when the ray misses the plane.
  static bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vec2 screen, const Camera* camera,
                                                 Vec2& local);
  static bool ScreenPointToWorldPointInRectangle(const RectTransform& rect, Vec2 screen, const Camera* camera,
                                                 Vec3& world);
  static bool RectangleContainsScreenPoint(const RectTransform& rect, Vec2 screen, const Camera* camera);
  static Vec2 WorldToScreenPoint(const Camera* camera, Vec3 world);
};

}  // namespace engine
