// What automatic layout asks of an object: its minimum, preferred and
// flexible sizes per axis (a negative value means "no opinion"), and which
// components arrange children or size their own rectangle.
#pragma once

namespace engine {

class ILayoutElement {
 public:
  virtual ~ILayoutElement() = default;
  // Called bottom-up before the sizes of an axis are read.
  virtual void CalculateLayoutInputHorizontal() {}
  virtual void CalculateLayoutInputVertical() {}
  // True when the two calls above do something; an element that overrides
  // them must say so here, or the layout pass leaves it out.
  virtual bool calculatesLayoutInput() const { return false; }
  virtual float minWidth() { return -1; }
  virtual float preferredWidth() { return -1; }
  virtual float flexibleWidth() { return -1; }
  virtual float minHeight() { return -1; }
  virtual float preferredHeight() { return -1; }
  virtual float flexibleHeight() { return -1; }
  // Among components of one object the highest priority with a value wins.
  virtual int layoutPriority() { return 0; }
};

// Sets sizes and positions, top-down, after the inputs of the axis are known.
class ILayoutController {
 public:
  virtual ~ILayoutController() = default;
  virtual void SetLayoutHorizontal() = 0;
  virtual void SetLayoutVertical() = 0;
};

// A controller that sizes its own rectangle (runs before the object's groups).
class ILayoutSelfController : public ILayoutController {};

// A child that layout groups leave alone.
class ILayoutIgnorer {
 public:
  virtual ~ILayoutIgnorer() = default;
  virtual bool ignoreLayout() const = 0;
};

}  // namespace engine
