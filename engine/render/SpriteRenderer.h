// SpriteRenderer: draws a Sprite as a quad in the object's plane, tinted by
// `color`. Sprites that share material and texture and follow each other in
// drawing order are drawn in one batch.
#pragma once

#include <memory>

#include "engine/render/AssetFields.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"

namespace engine {

class SpriteRenderer;

// The sprite of a SpriteRenderer: a shared sprite that tells its renderer
// when it is replaced (the render pass keeps a sprite renderer's culling box
// until one of its inputs changes; a Sprite's box never changes).
class SpriteField {
 public:
  explicit SpriteField(SpriteRenderer& owner) : owner_(&owner) {}
  SpriteField(const SpriteField&) = delete;
  SpriteField& operator=(const SpriteField& o) { return *this = o.sprite_; }
  SpriteField& operator=(std::shared_ptr<Sprite> s);
  void reset() { *this = nullptr; }

  Sprite* get() const { return sprite_.get(); }
  Sprite* operator->() const { return sprite_.get(); }
  Sprite& operator*() const { return *sprite_; }
  explicit operator bool() const { return sprite_ != nullptr; }
  const std::shared_ptr<Sprite>& shared() const { return sprite_; }
  operator const std::shared_ptr<Sprite>&() const { return sprite_; }
  friend bool operator==(const SpriteField& a, const std::shared_ptr<Sprite>& b) { return a.sprite_ == b; }
  friend bool operator==(const SpriteField& a, std::nullptr_t) { return a.sprite_ == nullptr; }

 private:
  SpriteRenderer* owner_;
  std::shared_ptr<Sprite> sprite_;
};

template <>
struct FieldTraits<SpriteField> {
  static void read(SpriteField& v, const Json& j, ReadContext& c);
  static Json write(const SpriteField& v, WriteContext& c);
  static void copy(SpriteField& d, const SpriteField& s, CloneContext&) { d = s.shared(); }
};

class SpriteRenderer final : public Renderer {
  ENGINE_COMPONENT(SpriteRenderer)

  SpriteRenderer();

  SpriteField sprite{*this};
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
  friend class SpriteField;
  const Bounds& cullingBounds() const override { return CachedWorldBounds(sprite ? &sprite->bounds() : nullptr); }
};

}  // namespace engine
