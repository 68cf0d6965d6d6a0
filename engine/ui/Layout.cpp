/*
 * Works out how much room a tree of UI rectangles wants and then sizes and places them, one axis
 * at a time. A LayoutPlan flattens the tree into runs of elements and controllers, calls the input
 * steps from the leaves up and the controllers from the root down. In the input step a group
 * stores its totals per axis, and its placement step reads those stored totals back, so the inputs
 * of an axis must have run before its placement. Sizes of a single object come from LayoutUtility,
 * which lets the components on that object compete by priority.
 */
#include "engine/ui/Layout.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(LayoutElement)
ENGINE_REGISTER_COMPONENT(LayoutGroup)
ENGINE_REGISTER_COMPONENT(HorizontalOrVerticalLayoutGroup)
ENGINE_REGISTER_COMPONENT(HorizontalLayoutGroup)
ENGINE_REGISTER_COMPONENT(VerticalLayoutGroup)
ENGINE_REGISTER_COMPONENT(ContentSizeFitter)

void FieldTraits<RectOffset>::read(RectOffset& v, const Json& j, ReadContext& c) {
  if (!j.is_array() || j.size() != 4) c.fail("expected [left, right, top, bottom]");
  for (const auto& e : j)
    if (!e.is_number()) c.fail("expected [left, right, top, bottom]");
  // The aggregate is filled in the declaration order of RectOffset, so [1, 2, 3, 4] gives right 2
  // and top 3. Reordering the struct's fields would silently swap the sides.
  v = {j[0].get<int>(), j[1].get<int>(), j[2].get<int>(), j[3].get<int>()};
}

namespace {
// Axis 0 is x and axis 1 is y, which are also the indexes into the groups' per-axis totals.
float Axis(Vec2 v, int axis) { return axis == 0 ? v.x : v.y; }
void SetAxis(Vec2& v, int axis, float value) { (axis == 0 ? v.x : v.y) = value; }

// One enabled component that asks to be ignored is enough, whatever the other components on the
// object say. A disabled one, or one about to be destroyed, has no vote.
bool IgnoresLayout(const GameObject& go) {
  for (size_t i = 0; i < go.componentCount(); ++i) {
    Component& c = go.componentAt(i);
    if (!c.enabled() || c.destroyPending()) continue;
    if (auto* ig = GameObject::As<ILayoutIgnorer>(&c); ig && ig->ignoreLayout()) return true;
  }
  return false;
}

enum class Prop { Min, Preferred, Flexible };

// Picks one value among the object's layout elements: the highest priority wins, and at equal
// priority the larger value. With a LayoutElement at priority 1 giving 80 and a group at priority
// 0 giving 120, the result is 80; if both had priority 0 it would be 120.
float Property(RectTransform& rect, int axis, Prop prop, float fallback) {
  const GameObject& go = rect.gameObject();
  float value = fallback;
  int bestPriority = std::numeric_limits<int>::min();
  for (size_t i = 0; i < go.componentCount(); ++i) {
    Component& c = go.componentAt(i);
    if (!c.enabled() || c.destroyPending()) continue;
    auto* e = GameObject::As<ILayoutElement>(&c);
    if (!e) continue;
    float v;
    switch (prop) {
      case Prop::Min: v = axis == 0 ? e->minWidth() : e->minHeight(); break;
      case Prop::Preferred: v = axis == 0 ? e->preferredWidth() : e->preferredHeight(); break;
      case Prop::Flexible:
      default: v = axis == 0 ? e->flexibleWidth() : e->flexibleHeight(); break;
    }
    // A negative value drops out before its priority is looked at. A LayoutElement that leaves
    // minWidth at -1 therefore does not hide the width a group reports at the lower priority 0.
    if (v < 0) continue;
    int p = e->layoutPriority();
    if (p > bestPriority) {
      bestPriority = p;
      value = v;
    } else if (p == bestPriority && v > value) {
      value = v;
    }
  }
  return value;
}
}  // namespace

float LayoutUtility::GetMinSize(RectTransform& rect, int axis) { return Property(rect, axis, Prop::Min, 0); }
float LayoutUtility::GetPreferredSize(RectTransform& rect, int axis) {
  // The preferred size is raised to the minimum, so callers can count on min <= preferred: a
  // minimum of 50 with a preferred size of 30 gives 50.
  return std::max(Property(rect, axis, Prop::Min, 0), Property(rect, axis, Prop::Preferred, 0));
}
float LayoutUtility::GetFlexibleSize(RectTransform& rect, int axis) { return Property(rect, axis, Prop::Flexible, 0); }

// ---- LayoutElement ----

void LayoutElement::Reflect(Fields& f) {
  Component::Reflect(f);
  // The exposed names differ from the members because the getters of the layout interfaces already
  // use the plain names in this class.
  f.field("ignoreLayout", ignore);
  f.field("minWidth", minWidthValue);
  f.field("minHeight", minHeightValue);
  f.field("preferredWidth", preferredWidthValue);
  f.field("preferredHeight", preferredHeightValue);
  f.field("flexibleWidth", flexibleWidthValue);
  f.field("flexibleHeight", flexibleHeightValue);
  f.field("layoutPriority", priority);
}

// ---- LayoutGroup ----

std::vector<RectTransform*> LayoutGroup::Children() const {
  // The list follows the child order of the Transform, which is also the order of placement. It is
  // built anew on each call, so the input step and the placement step both see the children as
  // they are at that moment.
  std::vector<RectTransform*> out;
  const Transform& t = transform();
  for (size_t i = 0; i < t.childCount(); ++i) {
    GameObject& g = t.GetChild(i)->gameObject();
    if (!g.activeInHierarchy()) continue;
    auto* rt = g.GetComponent<RectTransform>();
    if (rt && !IgnoresLayout(g)) out.push_back(rt);
  }
  return out;
}

void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis) {
  totalMin_[axis] = totalMin;
  totalPreferred_[axis] = totalPreferred;
  totalFlexible_[axis] = totalFlexible;
}

float LayoutGroup::AlignmentOnAxis(int axis) const {
  // Reads the anchor as a cell of a 3 by 3 grid numbered row by row, so this depends on the
  // numeric order of TextAnchor. Value 5 is column 2 and row 1, which gives 1 on x and 0.5 on y.
  int a = static_cast<int>(childAlignment);
  // Vertical alignment counts from the top: upper 0, middle 0.5, lower 1.
  return axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
}

float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
  // The caller passes the content size without padding, since padding is added here. In a 200 wide
  // group with padding 10 and 10 and content of 100, the surplus is 80, and centred content starts
  // at 10 + 40 = 50. If the content is too large the surplus is negative, and centred or
  // far-aligned content starts before the padding edge.
  float required = requiredSpaceWithoutPadding + static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  float available = Axis(rect()->rect().size(), axis);
  float surplus = available - required;
  return static_cast<float>(axis == 0 ? padding.left : padding.top) + surplus * AlignmentOnAxis(axis);
}

// Children are anchored to the group's top-left corner; `pos` runs right
// along x and down along y from there.
void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos, float size) {
  // With both anchors on one point the parent's size adds nothing, so sizeDelta is the child's
  // real size. Each setter places the child's whole subtree again, hence the comparisons before
  // the calls.
  if (child.anchorMin() != Vec2{0, 1}) child.setAnchorMin({0, 1});
  if (child.anchorMax() != Vec2{0, 1}) child.setAnchorMax({0, 1});
  Vec2 sd = child.sizeDelta();
  SetAxis(sd, axis, size);
  if (sd != child.sizeDelta()) child.setSizeDelta(sd);
  Vec2 ap = child.anchoredPosition();
  float pivot = Axis(child.pivot(), axis);
  // The anchored position is that of the pivot, and y grows upwards while `pos` grows downwards.
  // For pos 10, size 40 and pivot 0.25, x becomes 10 + 10 = 20 and y becomes -10 - 30 = -40.
  SetAxis(ap, axis, axis == 0 ? pos + size * pivot : -pos - size * (1 - pivot));
  if (ap != child.anchoredPosition()) child.setAnchoredPosition(ap);
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos) {
  // Moves the child but keeps its present size, for groups that do not control the size on this
  // axis.
  SetChildAlongAxis(child, axis, pos, Axis(child.sizeDelta(), axis));
}

void LayoutGroup::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("padding", padding);
  f.field("childAlignment", childAlignment);
}

// ---- HorizontalOrVerticalLayoutGroup ----

void HorizontalOrVerticalLayoutGroup::GetChildSizes(RectTransform& child, int axis, bool controlSize, bool forceExpand,
                                                    float& min, float& preferred, float& flexible) const {
  // A child whose size is not controlled counts with its current sizeDelta as both minimum and
  // preferred size, so its own layout elements are not asked.
  if (!controlSize) {
    min = Axis(child.sizeDelta(), axis);
    preferred = min;
    flexible = 0;
  } else {
    min = LayoutUtility::GetMinSize(child, axis);
    preferred = LayoutUtility::GetPreferredSize(child, axis);
    flexible = LayoutUtility::GetFlexibleSize(child, axis);
  }
  // This applies to uncontrolled children too: their cell then grows with the spare room while the
  // child keeps its size inside it.
  if (forceExpand) flexible = std::max(flexible, 1.0f);
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
  float combinedPadding = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
  bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  float totalMin = combinedPadding, totalPreferred = combinedPadding, totalFlexible = 0;
  // True when the axis runs across the direction of the group: x for a vertical group, y for a
  // horizontal one. Across, children share the same room; along, they follow one another.
  bool alongOtherAxis = isVertical != (axis == 1);
  std::vector<RectTransform*> children = Children();
  for (RectTransform* child : children) {
    float min, preferred, flexible;
    GetChildSizes(*child, axis, controlSize, forceExpand, min, preferred, flexible);
    if (alongOtherAxis) {
      // Across the group the largest child decides, so the children's sizes are not added up and
      // spacing plays no part.
      totalMin = std::max(min + combinedPadding, totalMin);
      totalPreferred = std::max(preferred + combinedPadding, totalPreferred);
      totalFlexible = std::max(flexible, totalFlexible);
    } else {
      totalMin += min + spacing;
      totalPreferred += preferred + spacing;
      totalFlexible += flexible;
    }
  }
  if (!alongOtherAxis && !children.empty()) {
    // The loop added a gap after each child, and the last one has no neighbour. Children with
    // minimums 20 and 30, spacing 4 and total padding 10 give 10 + 24 + 34 - 4 = 64. An empty
    // group has no gap to take back.
    totalMin -= spacing;
    totalPreferred -= spacing;
  }
  // Placement divides by the difference between these two totals, so preferred must not fall below
  // the minimum.
  totalPreferred = std::max(totalMin, totalPreferred);
  SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
  RectTransform* self = rect();
  if (!self) return;
  float size = Axis(self->rect().size(), axis);
  bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
  bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  float alignment = AlignmentOnAxis(axis);
  bool alongOtherAxis = isVertical != (axis == 1);
  float combinedPadding = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  std::vector<RectTransform*> children = Children();
  if (alongOtherAxis) {
    float inner = size - combinedPadding;
    for (RectTransform* child : children) {
      float min, preferred, flexible;
      GetChildSizes(*child, axis, controlSize, forceExpand, min, preferred, flexible);
      // A child that can stretch takes the inner size, another stops at its preferred size, and
      // neither goes below its minimum. With size 200, padding 20, minimum 50 and preferred 100,
      // the cell is 180 if flexible and 100 if not. The inner std::max keeps the upper bound at or
      // above the lower one, as std::clamp requires.
      float required = std::clamp(inner, min, std::max(min, flexible > 0 ? size : preferred));
      float start = GetStartOffset(axis, required);
      if (controlSize) {
        SetChildAlongAxis(*child, axis, start, required);
      } else {
        // The child keeps its size and is aligned within its cell: a 100 wide child in a 180 wide
        // cell moves by 40 when centred.
        float offsetInCell = (required - Axis(child->sizeDelta(), axis)) * alignment;
        SetChildAlongAxis(*child, axis, start + offsetInCell);
      }
    }
    return;
  }
  float pos = static_cast<float>(axis == 0 ? padding.left : padding.top);
  float itemFlexibleMultiplier = 0;
  // Relies on the totals CalcAlongAxis stored for this axis; with stale totals the children would
  // not fit the group.
  float surplus = size - totalPreferred_[axis];
  if (surplus > 0) {
    // With nothing flexible, the children are aligned as one block. The stored total includes the
    // padding and GetStartOffset adds it again, so it is taken off here. Otherwise the surplus is
    // shared by weight: 60 spare units over weights 1 and 2 make 20 per unit, so the children gain
    // 20 and 40.
    if (totalFlexible_[axis] == 0) pos = GetStartOffset(axis, totalPreferred_[axis] - combinedPadding);
    else itemFlexibleMultiplier = surplus / totalFlexible_[axis];
  }
  float minMaxLerp = 0;
  // Tells how far the children may grow from minimum to preferred size. For totals of 100 and 200,
  // a size of 150 gives 0.5. A group smaller than its total minimum gives 0, so the children keep
  // their minimums and run over the edge. Equal totals are skipped to avoid dividing by zero.
  if (totalMin_[axis] != totalPreferred_[axis])
    minMaxLerp = mathf::Clamp01((size - totalMin_[axis]) / (totalPreferred_[axis] - totalMin_[axis]));
  for (RectTransform* child : children) {
    float min, preferred, flexible;
    GetChildSizes(*child, axis, controlSize, forceExpand, min, preferred, flexible);
    float childSize = mathf::LerpUnclamped(min, preferred, minMaxLerp) + flexible * itemFlexibleMultiplier;
    if (controlSize) {
      SetChildAlongAxis(*child, axis, pos, childSize);
    } else {
      float offsetInCell = (childSize - Axis(child->sizeDelta(), axis)) * alignment;
      SetChildAlongAxis(*child, axis, pos + offsetInCell);
    }
    // Advances by the cell, not by the child's own size, so an uncontrolled child that is smaller
    // than its cell still leaves the whole cell free.
    pos += childSize + spacing;
  }
}

void HorizontalOrVerticalLayoutGroup::Reflect(Fields& f) {
  LayoutGroup::Reflect(f);
  f.field("spacing", spacing);
  f.field("childForceExpandWidth", childForceExpandWidth);
  f.field("childForceExpandHeight", childForceExpandHeight);
  f.field("childControlWidth", childControlWidth);
  f.field("childControlHeight", childControlHeight);
}

// ---- ContentSizeFitter ----

namespace {
void Fit(RectTransform* rt, int axis, ContentSizeFitter::FitMode mode) {
  if (!rt || mode == ContentSizeFitter::FitMode::Unconstrained) return;
  float size = mode == ContentSizeFitter::FitMode::MinSize ? LayoutUtility::GetMinSize(*rt, axis)
                                                           : LayoutUtility::GetPreferredSize(*rt, axis);
  auto a = axis == 0 ? RectTransform::Axis::Horizontal : RectTransform::Axis::Vertical;
  // Resizing places the whole subtree again, so a difference that is only rounding is ignored.
  if (std::fabs(Axis(rt->rect().size(), axis) - size) > 1e-4f) rt->SetSizeWithCurrentAnchors(a, size);
}
}  // namespace

void ContentSizeFitter::SetLayoutHorizontal() { Fit(GetComponent<RectTransform>(), 0, horizontalFit); }
void ContentSizeFitter::SetLayoutVertical() { Fit(GetComponent<RectTransform>(), 1, verticalFit); }

void ContentSizeFitter::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("horizontalFit", horizontalFit);
  f.field("verticalFit", verticalFit);
}

// ---- LayoutRebuilder ----

void LayoutPlan::Collect(RectTransform& root) {
  // Clearing the vectors keeps their storage, so collecting again into the same plan can reuse it.
  elements_.clear();
  elementRuns_.clear();
  controllers_.clear();
  controllerRuns_.clear();
  CollectFrom(root);
}

void LayoutPlan::CollectFrom(RectTransform& rt) {
  const GameObject& go = rt.gameObject();
  // Objects are recorded parent first. The start indexes are taken before this object's components
  // are added, and the runs are closed before the descent, because the children append to the same
  // vectors.
  size_t firstElement = elements_.size(), first = controllers_.size();
  for (size_t i = 0; i < go.componentCount(); ++i) {
    Component& c = go.componentAt(i);
    // Only elements with an input step take part in the input pass.
    if (auto* e = GameObject::As<ILayoutElement>(&c); e && e->calculatesLayoutInput()) elements_.push_back({&c, e});
    // A component can be in both lists, as the horizontal and vertical groups are: they add up
    // their children and later place them. Disabled components are collected too, since that is
    // checked at call time.
    if (auto* k = GameObject::As<ILayoutController>(&c))
      controllers_.push_back({&c, k, GameObject::As<ILayoutSelfController>(&c) != nullptr});
  }
  if (elements_.size() > firstElement) elementRuns_.emplace_back(firstElement, elements_.size());
  if (controllers_.size() > first) controllerRuns_.emplace_back(first, controllers_.size());
  const Transform& t = rt.transform();
  for (size_t i = 0; i < t.childCount(); ++i) {
    GameObject& g = t.GetChild(i)->gameObject();
    if (!g.activeInHierarchy()) continue;
    // An inactive child or one without a RectTransform ends the walk for its whole branch, even if
    // there are rectangles further down.
    if (auto* c = g.GetComponent<RectTransform>()) CollectFrom(*c);
  }
}

namespace {
bool Callable(const Ref<Component>& ref) {
  // Asked right before a call, because an earlier call in the same run may have disabled or
  // destroyed the component. The plan's raw interface pointers are used only after this check.
  Component* c = ref.get();
  return c && c->enabled() && !c->destroyPending();
}
}  // namespace

void LayoutPlan::CalcInputs(int axis) const {
  // Children before parents; on each object in component order.
  for (auto run = elementRuns_.rbegin(); run != elementRuns_.rend(); ++run)
    for (size_t i = run->first; i < run->second; ++i) {
      // Reversing the parent-first order puts descendants before their ancestors: runs stored as
      // root, A, A1, B are visited as B, A1, A, root. A group thus reads totals its child groups
      // have just stored.
      const Element& e = elements_[i];
      if (!Callable(e.component)) continue;
      if (axis == 0) e.element->CalculateLayoutInputHorizontal();
      else e.element->CalculateLayoutInputVertical();
    }
}

void LayoutPlan::SetLayout(int axis) const {
  // Parents before children; on each object its own sizing before its group.
  for (auto [begin, end] : controllerRuns_)
    for (int pass = 0; pass < 2; ++pass)
      for (size_t i = begin; i < end; ++i) {
        const Controller& k = controllers_[i];
        // The first pass takes the self controllers and the second the rest, so a
        // ContentSizeFitter listed after a group still sets the size before that group divides it
        // among the children.
        if (k.self != (pass == 0) || !Callable(k.component)) continue;
        if (axis == 0) k.controller->SetLayoutHorizontal();
        else k.controller->SetLayoutVertical();
      }
}

void LayoutPlan::Run() const {
  CalcInputs(0);
  SetLayout(0);
  CalcInputs(1);
  SetLayout(1);
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform& root) {
  // A plan made for this one call sees objects added or activated just before. Layout above `root`
  // is not run, so a parent group does not react to a changed size here.
  LayoutPlan plan;
  plan.Collect(root);
  plan.Run();
}

}  // namespace engine
