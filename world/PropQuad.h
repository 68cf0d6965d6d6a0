#pragma once

// A flat scenery prop drawn as a mesh, so that it can carry two texture
// sets: `rect` picks its picture from an atlas (the first texture
// coordinates) and `alternateRect` the same prop in another look (the
// second set), which a SwapChildUVs on the parent puts in force — the
// same cabin plain in the forest and snowed over on the glacier.
// Rectangles are in texture coordinates (x, y, width, height; v up).

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"
#include "engine/render/Material.h"

namespace cragway {

class PropQuad final : public engine::Component {
  ENGINE_COMPONENT(PropQuad)

  engine::Vec2 size{1, 1};                // world units
  engine::Vec2 pivot{0.5f, 0};            // of the quad, 0..1 (the foot by default)
  engine::Rect rect{0, 0, 1, 1};
  engine::Rect alternateRect{0, 0, 1, 1};
  std::shared_ptr<engine::Material> material;

  void Reflect(engine::Fields& f) override;
  // Builds the mesh when created, before any parent's Start looks at it.
  void Awake() override;
};

}  // namespace cragway
