// Automatic layout: groups that line up their children (vertical and
// horizontal), a fitter that sizes a rectangle to its content, and
// per-object overrides (LayoutElement). A rebuild runs in four passes over a
// tree: horizontal sizes bottom-up, horizontal placement top-down, then the
// same vertically (so a text's height can follow the width it was given).
// The UI pass rebuilds every canvas each frame; ForceRebuildLayoutImmediate
// does it at once for code that measures right after a change.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/render/TextMesh.h"  // TextAnchor
#include "engine/ui/LayoutElementInterface.h"
#include "engine/ui/RectTransform.h"

namespace engine {

struct RectOffset {
  int left = 0, right = 0, top = 0, bottom = 0;
  int horizontal() const { return left + right; }
  int vertical() const { return top + bottom; }
  constexpr bool operator==(const RectOffset&) const = default;
};

template <>
struct FieldTraits<RectOffset> : PlainCopy<RectOffset> {
  // [left, right, top, bottom]
  static void read(RectOffset& v, const Json& j, ReadContext& c);
  static Json write(const RectOffset& v, WriteContext&) { return Json::array({v.left, v.right, v.top, v.bottom}); }
};

class LayoutElement final : public Component, public ILayoutElement, public ILayoutIgnorer {
  ENGINE_COMPONENT(LayoutElement)

  bool ignore = false;
  float minWidthValue = -1, minHeightValue = -1;
  float preferredWidthValue = -1, preferredHeightValue = -1;
  float flexibleWidthValue = -1, flexibleHeightValue = -1;
  int priority = 1;

  float minWidth() override { return minWidthValue; }
  float preferredWidth() override { return preferredWidthValue; }
  float flexibleWidth() override { return flexibleWidthValue; }
  float minHeight() override { return minHeightValue; }
  float preferredHeight() override { return preferredHeightValue; }
  float flexibleHeight() override { return flexibleHeightValue; }
  int layoutPriority() override { return priority; }
  bool ignoreLayout() const override { return ignore; }

  void Reflect(Fields& f) override;
};

class LayoutGroup : public Component, public ILayoutElement, public ILayoutController {
  ENGINE_COMPONENT(LayoutGroup)

  RectOffset padding;
  TextAnchor childAlignment = TextAnchor::UpperLeft;

  float minWidth() override { return totalMin_[0]; }
  float preferredWidth() override { return totalPreferred_[0]; }
  float flexibleWidth() override { return totalFlexible_[0]; }
  float minHeight() override { return totalMin_[1]; }
  float preferredHeight() override { return totalPreferred_[1]; }
  float flexibleHeight() override { return totalFlexible_[1]; }

  void Reflect(Fields& f) override;

 protected:
  RectTransform* rect() const { return GetComponent<RectTransform>(); }
  // Active children with a RectTransform that do not ignore layout.
  std::vector<RectTransform*> Children() const;
  void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis);
  float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
  float AlignmentOnAxis(int axis) const;
  static void SetChildAlongAxis(RectTransform& child, int axis, float pos, float size);
  static void SetChildAlongAxis(RectTransform& child, int axis, float pos);

  float totalMin_[2] = {0, 0}, totalPreferred_[2] = {0, 0}, totalFlexible_[2] = {0, 0};
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
  ENGINE_COMPONENT(HorizontalOrVerticalLayoutGroup)

  float spacing = 0;
  bool calculatesLayoutInput() const override { return true; }
  bool childForceExpandWidth = true;
  bool childForceExpandHeight = true;
  bool childControlWidth = true;
  bool childControlHeight = true;

  void Reflect(Fields& f) override;

 protected:
  void CalcAlongAxis(int axis, bool isVertical);
  void SetChildrenAlongAxis(int axis, bool isVertical);

 private:
  void GetChildSizes(RectTransform& child, int axis, bool controlSize, bool forceExpand, float& min, float& preferred,
                     float& flexible) const;
};

class HorizontalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
  ENGINE_COMPONENT(HorizontalLayoutGroup)

  void CalculateLayoutInputHorizontal() override { CalcAlongAxis(0, false); }
  void CalculateLayoutInputVertical() override { CalcAlongAxis(1, false); }
  void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, false); }
  void SetLayoutVertical() override { SetChildrenAlongAxis(1, false); }
};

class VerticalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
  ENGINE_COMPONENT(VerticalLayoutGroup)

  void CalculateLayoutInputHorizontal() override { CalcAlongAxis(0, true); }
  void CalculateLayoutInputVertical() override { CalcAlongAxis(1, true); }
  void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, true); }
  void SetLayoutVertical() override { SetChildrenAlongAxis(1, true); }
};

class ContentSizeFitter final : public Component, public ILayoutSelfController {
  ENGINE_COMPONENT(ContentSizeFitter)

  enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };
  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;

  void SetLayoutHorizontal() override;
  void SetLayoutVertical() override;
  void Reflect(Fields& f) override;
};

class LayoutUtility {
 public:
  // The winning value of the object's layout elements, or `fallback`.
  static float GetMinSize(RectTransform& rect, int axis);
  static float GetPreferredSize(RectTransform& rect, int axis);
  static float GetFlexibleSize(RectTransform& rect, int axis);
  static float GetMinWidth(RectTransform& rect) { return GetMinSize(rect, 0); }
  static float GetMinHeight(RectTransform& rect) { return GetMinSize(rect, 1); }
  static float GetPreferredWidth(RectTransform& rect) { return GetPreferredSize(rect, 0); }
  static float GetPreferredHeight(RectTransform& rect) { return GetPreferredSize(rect, 1); }
  static float GetFlexibleWidth(RectTransform& rect) { return GetFlexibleSize(rect, 0); }
  static float GetFlexibleHeight(RectTransform& rect) { return GetFlexibleSize(rect, 1); }
};

class LayoutRebuilder {
 public:
  // Runs the four layout passes over `root` and its active descendants now.
  static void ForceRebuildLayoutImmediate(RectTransform& root);
};

// The layout parts of a subtree in depth-first order, each component looked
// at once: layout elements with an input step (groups adding up their
// children) and layout controllers (placed by the layout pass). Objects with
// neither, most of a UI tree, have nothing to do in either pass. Collected
// once, a plan can run every frame for as long as the shape of the tree
// stays the same (Scene::hierarchyVersion); whether a part is enabled is
// checked when it is called, as a callback may switch parts on or off.
class LayoutPlan {
 public:
  void Collect(RectTransform& root);
  // The four passes: horizontal sizes, horizontal placement, then vertical.
  void Run() const;

 private:
  struct Element {
    Ref<Component> component;
    ILayoutElement* element;
  };
  struct Controller {
    Ref<Component> component;
    ILayoutController* controller;
    bool self;  // an ILayoutSelfController: sizes its own object
  };
  void CollectFrom(RectTransform& rt);
  void CalcInputs(int axis) const;
  void SetLayout(int axis) const;

  // Per object: [begin, end) into elements and into controllers.
  std::vector<Element> elements_;
  std::vector<std::pair<size_t, size_t>> elementRuns_;
  std::vector<Controller> controllers_;
  std::vector<std::pair<size_t, size_t>> controllerRuns_;
};

}  // namespace engine
