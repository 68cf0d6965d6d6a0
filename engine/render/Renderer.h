// Renderer: the base of everything drawn (meshes, sprites, text, particles).
// Holds the materials, the shadow flags and the sorting order, and the
// visibility that the render system works out every frame from the cameras'
// view volumes (in headless runs too): OnBecameVisible / OnBecameInvisible go
// to the components of the renderer's object, OnWillRenderObject once per
// camera that sees it.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine {

class Camera;
class RenderQueueBuilder;

enum class ShadowCastingMode { Off = 0, On = 1, TwoSided = 2, ShadowsOnly = 3 };

class Renderer : public Component {
  ENGINE_COMPONENT(Renderer)

  ~Renderer() override;

  // Shared materials: the assets themselves; changing one changes every
  // renderer that uses it.
  const std::shared_ptr<Material>& sharedMaterial() const;
  void setSharedMaterial(std::shared_ptr<Material> m);
  const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return materials_; }
  void setSharedMaterials(std::vector<std::shared_ptr<Material>> ms);
  // This renderer's own copy of its first material, made on first access (the
  // copy then replaces the shared one here). Null when there is no material.
  Material* material();
  // Own copies of every material (made on first access).
  const std::vector<std::shared_ptr<Material>>& materials();
  void setMaterials(std::vector<std::shared_ptr<Material>> ms) { setSharedMaterials(std::move(ms)); }

  ShadowCastingMode shadowCastingMode = ShadowCastingMode::On;
  bool receiveShadows = true;
  int sortingOrder = 0;
  int sortingLayerID = 0;

  // Seen by at least one camera in the last render.
  bool isVisible() const { return visible_; }
  // World-space bounds of what is drawn.
  virtual Bounds bounds() const = 0;

  // Adds this renderer's draws for one camera.
  virtual void Collect(RenderQueueBuilder& out, const Camera& camera) = 0;

  void Reflect(Fields& f) override;
  void OnEnable() override;
  void OnDisable() override;

 protected:
  // Set by SpriteRenderer, whose culling box the render pass reads without a
  // virtual call, and keeps until the renderer says an input of it changed
  // (the transform watch below, or the sprite field). Other renderers' boxes
  // are read every frame.
  bool spriteRenderer_ = false;
  // The culling box (or also the layer) may have changed: the render pass
  // reads it again before its next test.
  void cullingInputChanged(bool layerToo = false);
  // `local` (null: an empty box at the object's position) in world space.
  // Cached: recomputed only when the transform's world pose or the local box
  // (compared bit for bit) has changed since the last call. The check is
  // inline so that the render pass pays next to nothing for a cached box.
  const Bounds& CachedWorldBounds(const Bounds* local) const {
    const BoundsCache& c = boundsCache_;
    if (c.worldVersion == watchedTransform().worldVersion() && c.hasLocal == (local != nullptr) &&
        (!local || std::memcmp(&c.local, local, sizeof(Bounds)) == 0))
      return c.world;
    return RefreshWorldBounds(local);
  }
  // The world bounds the render pass culls with: bounds() unless a renderer
  // can hand out a reference to a box it keeps.
  virtual const Bounds& cullingBounds() const {
    cullingScratch_ = bounds();
    return cullingScratch_;
  }

 private:
  friend class RenderWorld;
  const Bounds& RefreshWorldBounds(const Bounds* local) const;
  // True when a component of the object overrides OnWillRenderObject (the
  // render pass keeps the answer per hierarchy version).
  bool hearsWillRender() const;
  struct BoundsCache {
    uint64_t worldVersion = 0;  // 0: empty
    bool hasLocal = false;
    Bounds local, world;
  };
  // Tells the render pass when the transform's world pose, parent or the
  // object's layer changed; added while the renderer is in the render world.
  struct Watch final : TransformWatch {
    explicit Watch(Renderer* r) : renderer(r) { changed = &Renderer::WatchedTransformChanged; }
    Renderer* renderer;
    uint8_t noted = 0;  // RenderWorld::kBox / kLayerAndBox told since the last read
  };
  static void WatchedTransformChanged(TransformWatch& w, TransformObserver::Change what);
  // The object's transform, without a visit to the object while watched.
  const Transform& watchedTransform() const {
    const Transform* t = watch_.watched();
    return t ? *t : gameObject().transform();
  }
  mutable BoundsCache boundsCache_;
  Watch watch_{this};
  mutable Bounds cullingScratch_;
  std::vector<std::shared_ptr<Material>> materials_;
  std::vector<bool> ownCopy_;
  bool visible_ = false;
  int32_t worldSlot_ = -1;
};

}  // namespace engine
