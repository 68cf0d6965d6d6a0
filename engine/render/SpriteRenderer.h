// SpriteRenderer: draws a Sprite as a quad in the object's plane, tinted by
// `color`. Sprites that share material and texture and follow each other in
// drawing order are drawn in one batch.
#pragma once

#include <memory>

#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"

namespace engine {

class SpriteRenderer final : public Renderer {
  ENGINE_COMPONENT(SpriteRenderer)

  SpriteRenderer();

  std::shared_ptr<Sprite> sprite;
  Color color = Color::White();
  bool flipX = false;
  bool flipY = false;

  Bounds bounds() const override { return cullingBounds(); }
  void Collect(RenderQueueBuilder& out, const Camera& camera) override;
  void Reflect(Fields& f) override;
  void Awake() override;

  // "Sprites/Default", shared by every sprite renderer without a material.
  static const std::shared_ptr<Material>& defaultMaterial();

 protected:
  friend class RenderWorld;
  const Bounds& cullingBounds() const override { return CachedWorldBounds(sprite ? &sprite->bounds() : nullptr); }
};

}  // namespace engine
