/*
 * Turns anchors, pivot, size and offset into a rectangle and a local position on the Transform.
 * Each placement remembers the position and parent it wrote, so that a later move made directly on
 * the Transform can be told apart and turned back into an anchored offset. RectPlacement does the
 * same for a flattened tree and skips nodes whose inputs and parent rectangle have not changed.
 * The utility functions at the end go the other way, from screen points to the plane of a
 * rectangle.
 */
#include "engine/ui/RectTransform.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"
#include "engine/ui/UiCamera.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(RectTransform)

namespace {
constexpr float kMoveEpsilon = 1e-4f;
bool Moved(Vec2 a, Vec2 b) { return std::fabs(a.x - b.x) > kMoveEpsilon || std::fabs(a.y - b.y) > kMoveEpsilon; }
}  // namespace

RectTransform* RectTransform::parentRect() const {
  // Only the direct parent counts; a plain Transform in between cuts the link to rectangles
  // further up.
  Transform* p = transform().parent();
  return p ? p->gameObject().GetComponent<RectTransform>() : nullptr;
}

UiRect RectTransform::parentRectOrEmpty() const {
  RectTransform* p = parentRect();
  return p ? p->rect() : UiRect{};
}

Vec2 RectTransform::anchorReference(const UiRect& parent) const {
  // Gives the point between the two anchors at the pivot's fraction, in the parent's local space.
  // For a parent from x -100 with width 200, anchors 0 and 0.5 and pivot 0.5, the anchors lie at
  // -100 and 0 and the result is -50.
  Vec2 lo{parent.x + a_.anchorMin.x * parent.width, parent.y + a_.anchorMin.y * parent.height};
  Vec2 hi{parent.x + a_.anchorMax.x * parent.width, parent.y + a_.anchorMax.y * parent.height};
  return {lo.x + (hi.x - lo.x) * a_.pivot.x, lo.y + (hi.y - lo.y) * a_.pivot.y};
}

// Walks up through the parents' rectangles on every call, so the cost grows with depth. Code that
// visits a tree passes the parent's rectangle down instead, through the variants ending in In.
UiRect RectTransform::rect() const { return rectIn(parentRectOrEmpty()); }

UiRect RectTransform::rectIn(const UiRect& p) const {
  // sizeDelta is added to the span between the anchors: a parent width of 200, anchors 0 and 1 and
  // a delta of -20 give 180. The rectangle is relative to its own pivot, so with pivot 0.5 it
  // starts at -90 wherever the object is placed.
  Vec2 size{p.width * (a_.anchorMax.x - a_.anchorMin.x) + a_.sizeDelta.x,
            p.height * (a_.anchorMax.y - a_.anchorMin.y) + a_.sizeDelta.y};
  return {-a_.pivot.x * size.x, -a_.pivot.y * size.y, size.x, size.y};
}

Vec2 RectTransform::anchoredPosition() const {
  // A move of the Transform since the last placement counts (see TakeExternalMove).
  if (hasWritten_) {
    Vec2 local = transform().localPosition().xy();
    // A new parent counts as a move even at the same local position, because the offset is then
    // measured from other anchors. The getter only computes the value and stores nothing.
    if (Moved(local, written_) || writtenParent_ != transform().parent())
      return local - anchorReference(parentRectOrEmpty());
  }
  return a_.anchoredPosition;
}

void RectTransform::TakeExternalMove() {
  // Before the first placement there is no written position to compare with, so the stored offset
  // stands.
  if (!hasWritten_) return;
  Vec2 local = transform().localPosition().xy();
  if (Moved(local, written_) || writtenParent_ != transform().parent())
    a_.anchoredPosition = local - anchorReference(parentRectOrEmpty());
}

void RectTransform::TakeExternalMoveIn(const UiRect& parent) {
  if (!hasWritten_) return;
  Vec2 local = transform().localPosition().xy();
  if (Moved(local, written_) || writtenParent_ != transform().parent())
    a_.anchoredPosition = local - anchorReference(parent);
}

void RectTransform::Apply() { ApplyIn(parentRectOrEmpty()); }

void RectTransform::ApplyIn(const UiRect& parent) {
  // Must come before the position is computed, or the next line would undo a move made on the
  // Transform. With the reference at 50 and offset 10 the object sits at 60; if something moved it
  // to 75, the offset becomes 25 and it stays there.
  TakeExternalMoveIn(parent);
  Vec2 pos = anchorReference(parent) + a_.anchoredPosition;
  Vec3 local = transform().localPosition();
  // z belongs to the Transform and is passed through unchanged. A difference within the tolerance
  // is not written, and the same tolerance keeps it from looking like an outside move later.
  if (Moved(local.xy(), pos)) transform().setLocalPosition({pos.x, pos.y, local.z});
  written_ = pos;
  writtenParent_ = transform().parent();
  hasWritten_ = true;
}

void RectTransform::ApplySubtree() { ApplySubtreeIn(parentRectOrEmpty()); }

void RectTransform::ApplySubtreeIn(const UiRect& parent) {
  ApplyIn(parent);
  // A placement moves only this Transform, never a rectangle, so the children
  // all see the same rectangle of this object.
  const UiRect mine = rectIn(parent);
  const Transform& t = transform();
  for (size_t i = 0; i < t.childCount(); ++i) {
    GameObject& child = t.GetChild(i)->gameObject();
    if (auto* rt = child.GetComponent<RectTransform>()) rt->ApplySubtreeIn(mine);
  }
}

void RectPlacement::Collect(RectTransform& root) {
  nodes_.clear();
  CollectFrom(root, -1);
  // rects_ runs parallel to nodes_, one rectangle per node under the same index.
  rects_.resize(nodes_.size());
}

void RectPlacement::CollectFrom(RectTransform& rt, int parent) {
  // The same objects ApplySubtree visits: every RectTransform below, active
  // or not, down to the first object without one.
  int self = static_cast<int>(nodes_.size());
  // Parents are stored as indexes because the recursion below may grow the vector and move its
  // nodes. For the same reason the node is looked up again by index when its end is set.
  nodes_.push_back({&rt, &rt.transform(), parent});
  nodes_.back().active = rt.gameObject().activeInHierarchy();
  const Transform& t = rt.transform();
  for (size_t i = 0; i < t.childCount(); ++i)
    if (auto* c = t.GetChild(i)->gameObject().GetComponent<RectTransform>()) CollectFrom(*c, self);
  // Descendants directly follow their node, so `end` is one past the last of them and allows the
  // whole subtree to be skipped in one step.
  nodes_[static_cast<size_t>(self)].end = static_cast<uint32_t>(nodes_.size());
}

RectPlacement::Inputs RectPlacement::InputsOf(const RectTransform& rt, const Transform& t) {
  const Vec3 local = t.localPosition();
  // z is left out, as placement neither uses nor changes it.
  return {rt.a_, local.x, local.y, rt.hasWritten_};
}

bool RectPlacement::Apply() {
  if (nodes_.empty()) return true;
  const uint64_t version = GameObject::hierarchyVersion();
  const UiRect outer = nodes_[0].rect->parentRectOrEmpty();
  // The first node has no parent node whose flag it could read, so the rectangle around the tree
  // is compared with that of the previous run.
  const bool outerChanged = !(outer == outer_);
  outer_ = outer;
  // Most nodes are unchanged, so the loop mostly waits for the fields of
  // rectangles and transforms spread over the heap: ask for them a few
  // nodes ahead.
  constexpr size_t kAhead = 8;
  const size_t count = nodes_.size();
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) {
      const Node& ahead = nodes_[i + kAhead];
      // Only a hint to the processor; the result is the same without it.
      __builtin_prefetch(&ahead.rect->a_);
      ahead.transform->PrefetchLocal();
    }
    Node& n = nodes_[i];
    const bool parentChanged = n.parent < 0 ? outerChanged : nodes_[static_cast<size_t>(n.parent)].rectChanged;
    // Its activity holds while the hierarchy does. Once placed, its whole
    // subtree has been placed too, and no node after it reads its flags.
    if (!n.active && n.placed && !parentChanged) {
      // The loop's own increment then lands on the first node after the subtree: for node 4 with
      // end 9, i becomes 8 and the next node is 9.
      i = n.end - 1;
      continue;
    }
    // Parents come before their children in the list, so the parent's entry is already up to date
    // for this run.
    const UiRect& parent = n.parent < 0 ? outer : rects_[static_cast<size_t>(n.parent)];
    // Fields written directly (by an animation, say) or a moved Transform
    // show as changed inputs; the parent's rectangle as parentChanged.
    if (n.placed && !parentChanged && n.inputs.SameAs(*n.rect, *n.transform)) {
      // Must be cleared here, since the children read this flag later in the same run and would
      // otherwise see the value of an earlier one.
      n.rectChanged = false;
      continue;
    }
    n.rect->ApplyIn(parent);
    // If the hierarchy changed during the placement, the pointers held in the nodes may no longer
    // be valid, so the run stops without following them. False tells the caller that the run is
    // incomplete; the cleared flags make a further run place the nodes afresh.
    if (GameObject::hierarchyVersion() != version) {
      for (Node& m : nodes_) m.placed = false;
      return false;
    }
    const UiRect r = n.rect->rectIn(parent);
    // A first placement counts as a change so that the children are placed too. A node that merely
    // moved keeps its rectangle, so its children need no work.
    n.rectChanged = !n.placed || !(r == rects_[i]);
    rects_[i] = r;
    // Taken after ApplyIn, which may alter both the offset and the Transform; an earlier snapshot
    // would make the node look changed in the next run.
    n.inputs = InputsOf(*n.rect, *n.transform);
    n.placed = true;
  }
  return true;
}

void RectTransform::setAnchorMin(Vec2 v) {
  TakeExternalMove();
  a_.anchorMin = v;
  ApplySubtree();
}
void RectTransform::setAnchorMax(Vec2 v) {
  TakeExternalMove();
  a_.anchorMax = v;
  ApplySubtree();
}
void RectTransform::setPivot(Vec2 v) {
  TakeExternalMove();
  a_.pivot = v;
  ApplySubtree();
}
void RectTransform::setAnchoredPosition(Vec2 v) {
  a_.anchoredPosition = v;
  hasWritten_ = false;  // the new value wins over any outside move
  ApplySubtree();
}
void RectTransform::setSizeDelta(Vec2 v) {
  TakeExternalMove();
  a_.sizeDelta = v;
  ApplySubtree();
}

// The lower-left corner measured from the lower anchor, as the upper-right is from the upper one:
// offset 10, sizeDelta 40 and pivot 0.5 give -10 here and 30 for offsetMax.
Vec2 RectTransform::offsetMin() const { return anchoredPosition() - Vec2{a_.sizeDelta.x * a_.pivot.x, a_.sizeDelta.y * a_.pivot.y}; }
Vec2 RectTransform::offsetMax() const {
  return anchoredPosition() + Vec2{a_.sizeDelta.x * (1 - a_.pivot.x), a_.sizeDelta.y * (1 - a_.pivot.y)};
}
void RectTransform::setOffsetMin(Vec2 v) {
  TakeExternalMove();
  Vec2 offset = v - offsetMin();
  // Size and position change together so that the opposite corner stays put. Going from -10 to -20
  // with sizeDelta 40, offset 10 and pivot 0.5 gives sizeDelta 50 and offset 5, so the other
  // corner remains at 5 + 25 = 30.
  a_.sizeDelta -= offset;
  a_.anchoredPosition += Vec2{offset.x * (1 - a_.pivot.x), offset.y * (1 - a_.pivot.y)};
  ApplySubtree();
}
void RectTransform::setOffsetMax(Vec2 v) {
  TakeExternalMove();
  Vec2 offset = v - offsetMax();
  a_.sizeDelta += offset;
  a_.anchoredPosition += Vec2{offset.x * a_.pivot.x, offset.y * a_.pivot.y};
  ApplySubtree();
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  TakeExternalMove();
  UiRect p = parentRectOrEmpty();
  // Solves the size formula of rectIn for sizeDelta: to be 150 wide in a 200 wide parent with
  // anchors 0 and 1, it must be -50.
  if (axis == Axis::Horizontal) a_.sizeDelta.x = size - p.width * (a_.anchorMax.x - a_.anchorMin.x);
  else a_.sizeDelta.y = size - p.height * (a_.anchorMax.y - a_.anchorMin.y);
  ApplySubtree();
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
  TakeExternalMove();
  bool horizontal = edge == Edge::Left || edge == Edge::Right;
  bool end = edge == Edge::Top || edge == Edge::Right;
  float anchor = end ? 1.0f : 0.0f;
  UiRect p = parentRectOrEmpty();
  if (horizontal) {
    // Both anchors go to the chosen edge, so the size no longer follows the parent on this axis;
    // the other axis is left as it was.
    a_.anchorMin.x = a_.anchorMax.x = anchor;
    a_.sizeDelta.x = size;
    // The offset is that of the pivot, and from a far edge it points inwards, hence the minus
    // signs. Inset 10, size 40 and pivot 0.5 give 30 from the left edge and -30 from the right.
    a_.anchoredPosition.x = end ? -inset - size * (1 - a_.pivot.x) : inset + size * a_.pivot.x;
  } else {
    a_.anchorMin.y = a_.anchorMax.y = anchor;
    a_.sizeDelta.y = size;
    a_.anchoredPosition.y = end ? -inset - size * (1 - a_.pivot.y) : inset + size * a_.pivot.y;
  }
  (void)p;
  ApplySubtree();
}

void RectTransform::GetLocalCorners(Vec3 out[4]) const {
  UiRect r = rect();
  // The order is bottom-left, top-left, top-right, bottom-right, and GetWorldCorners keeps it.
  out[0] = {r.x, r.y, 0};
  out[1] = {r.x, r.yMax(), 0};
  out[2] = {r.xMax(), r.yMax(), 0};
  out[3] = {r.xMax(), r.y, 0};
}

void RectTransform::GetWorldCorners(Vec3 out[4]) const {
  GetLocalCorners(out);
  const Mat4& m = transform().localToWorldMatrix();
  for (int i = 0; i < 4; ++i) out[i] = m.MultiplyPoint3x4(out[i]);
}

void RectTransform::Reflect(Fields& f) {
  Component::Reflect(f);
  // The stored values are bound directly, not through the setters, so writing them does not place
  // anything by itself.
  f.field("anchorMin", a_.anchorMin);
  f.field("anchorMax", a_.anchorMax);
  f.field("pivot", a_.pivot);
  f.field("anchoredPosition", a_.anchoredPosition);
  f.field("sizeDelta", a_.sizeDelta);
}

void RectTransform::Awake() { ApplySubtree(); }
void RectTransform::OnEnable() { Apply(); }

// ---- RectTransformUtility ----

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform& rect, Vec2 screen,
                                                              const Camera* camera, Vec3& world) {
  const Transform& t = rect.transform();
  Vec3 normal = t.rotation() * Vec3{0, 0, -1};
  Vec3 planePoint = t.position();
  // Without a camera, world units are screen units and the ray runs straight along z. For an
  // unrotated rectangle at z 0, denom is -1 and the distance 1000, so the hit lies at z 0.
  ScreenRay ray = camera ? ui::RayFromScreen(*camera, screen) : ScreenRay{{screen.x, screen.y, -1000.0f}, {0, 0, 1}};
  float denom = Vec3::Dot(ray.direction, normal);
  // A ray almost parallel to the plane has no usable crossing, and dividing by such a small value
  // would blow up. `world` is left untouched on failure.
  if (std::fabs(denom) < 1e-6f) return false;
  float dist = Vec3::Dot(planePoint - ray.origin, normal) / denom;
  // A plane behind the camera is no hit. In the overlay case the start at -1000 is arbitrary, so a
  // negative distance is allowed.
  if (camera && dist < 0) return false;
  world = ray.origin + ray.direction * dist;
  return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vec2 screen,
                                                              const Camera* camera, Vec2& local) {
  Vec3 world;
  if (!ScreenPointToWorldPointInRectangle(rect, screen, camera, world)) return false;
  local = rect.transform().InverseTransformPoint(world).xy();
  return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform& rect, Vec2 screen, const Camera* camera) {
  Vec2 local;
  if (!ScreenPointToLocalPointInRectangle(rect, screen, camera, local)) return false;
  // The local point and rect() are both relative to the pivot, so they can be compared directly.
  return rect.rect().Contains(local);
}

Vec2 RectTransformUtility::WorldToScreenPoint(const Camera* camera, Vec3 world) {
  // Matches the ray used without a camera, where x and y pass through unchanged.
  if (!camera) return world.xy();
  return ui::WorldToScreen(*camera, world).xy();
}

}  // namespace engine
