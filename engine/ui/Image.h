// Image: draws a sprite (or a plain colour without one) in its rectangle.
//   Simple  the sprite stretched over the rectangle (optionally keeping its aspect)
//   Sliced  nine-slice: corners kept at their size, edges and centre stretched;
//           `border` gives the slices in sprite pixels (left, bottom, right, top)
//   Filled  a part of the sprite: horizontal or vertical from an edge, or a
//           radial sweep from a side of the rectangle, by `fillAmount` 0..1
#pragma once

#include <memory>

#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutElementInterface.h"

namespace engine {

class Sprite;

class Image final : public Graphic, public ILayoutElement {
  ENGINE_COMPONENT(Image)

  enum class Type { Simple = 0, Sliced = 1, Filled = 3 };
  enum class FillMethod { Horizontal = 0, Vertical = 1, Radial360 = 4 };
  // fillOrigin: Horizontal 0 left, 1 right; Vertical 0 bottom, 1 top;
  // Radial360 0 bottom, 1 right, 2 top, 3 left.

  std::shared_ptr<Sprite> sprite;
  Type imageType = Type::Simple;  // "imageType" in data files ("type" names the component)
  bool preserveAspect = false;
  bool fillCenter = true;
  FillMethod fillMethod = FillMethod::Radial360;
  float fillAmount = 1.0f;
  bool fillClockwise = true;
  int fillOrigin = 0;
  Vec4 border;  // sliced borders in sprite pixels: left, bottom, right, top
  float pixelsPerUnitMultiplier = 1.0f;

  // Sprite pixels per canvas unit.
  float pixelsPerUnit() const;
  // Sizes the rectangle to the sprite's size in canvas units.
  void SetNativeSize();
  float preferredWidth() override;
  float preferredHeight() override;
  float minWidth() override { return 0; }
  float minHeight() override { return 0; }

  void OnPopulateMesh(UiMesh& mesh) override;
  Texture* mainTexture() const override;
  void Reflect(Fields& f) override;

 private:
  void PopulateSimple(UiMesh& mesh, UiRect r, Vec4 uv, Color c) const;
  void PopulateSliced(UiMesh& mesh, UiRect r, Vec4 uv, Color c) const;
  void PopulateFilled(UiMesh& mesh, UiRect r, Vec4 uv, Color c) const;
};

}  // namespace engine
