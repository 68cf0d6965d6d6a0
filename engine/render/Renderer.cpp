/*
 * Ties a renderer to RenderWorld while it is enabled, holds its materials, and reports changes
 * that affect culling. A transform change arrives in WatchedTransformChanged, which drops repeats
 * by the bits in watch_.noted and passes the rest on to Touch; RenderWorld clears those bits when
 * it reads the box. ownCopy_ runs parallel to materials_ and marks the copies made for this
 * renderer alone.
 */
#include "engine/render/Renderer.h"

#include <cstring>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/AssetFields.h"
#include "engine/render/RenderWorld.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Renderer)

Renderer::~Renderer() {
  if (worldSlot_ >= 0) RenderWorld::Get().Remove(this);
  Transform::RemoveWatch(watch_);  // nothing when the transform went first
}

void Renderer::cullingInputChanged(bool layerToo) {
  if (worldSlot_ >= 0) RenderWorld::Get().Touch(worldSlot_, layerToo);
}

// Once per read of the render pass: a renderer that moves several times in a
// frame is told on the first move only.
void Renderer::WatchedTransformChanged(TransformWatch& w, TransformObserver::Change what) {
  Watch& watch = static_cast<Watch&>(w);
  const bool layer = what == TransformObserver::Change::Layer;
  const uint8_t bits = layer ? RenderWorld::kLayerAndBox : RenderWorld::kBox;
  // After a layer change (3) a later move (1) adds nothing and is dropped; after a move, a layer
  // change still gets through.
  if ((watch.noted & bits) == bits) return;
  watch.noted |= bits;
  watch.renderer->cullingInputChanged(layer);
}

const std::shared_ptr<Material>& Renderer::sharedMaterial() const {
  static const std::shared_ptr<Material> kNone;
  return materials_.empty() ? kNone : materials_[0];
}

void Renderer::setSharedMaterial(std::shared_ptr<Material> m) {
  if (materials_.empty()) materials_.resize(1);
  materials_[0] = std::move(m);
  ownCopy_.assign(materials_.size(), false);
}

void Renderer::setSharedMaterials(std::vector<std::shared_ptr<Material>> ms) {
  materials_ = std::move(ms);
  // New entries count as shared, so material() or materials() copies them on its next call.
  ownCopy_.assign(materials_.size(), false);
}

Material* Renderer::material() {
  if (materials_.empty() || !materials_[0]) return nullptr;
  ownCopy_.resize(materials_.size(), false);
  if (!ownCopy_[0]) {
    // Copied on first access only; later calls return the same copy, so edits to it do not reach
    // other holders of the shared material.
    materials_[0] = std::make_shared<Material>(*materials_[0]);
    materials_[0]->name += " (Instance)";
    ownCopy_[0] = true;
  }
  return materials_[0].get();
}

const std::vector<std::shared_ptr<Material>>& Renderer::materials() {
  ownCopy_.resize(materials_.size(), false);
  for (size_t i = 0; i < materials_.size(); ++i)
    if (materials_[i] && !ownCopy_[i]) {
      materials_[i] = std::make_shared<Material>(*materials_[i]);
      materials_[i]->name += " (Instance)";
      ownCopy_[i] = true;
    }
  return materials_;
}

void Renderer::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("materials", materials_);
  f.field("shadowCastingMode", shadowCastingMode);
  f.field("receiveShadows", receiveShadows);
  f.field("sortingOrder", sortingOrder);
  f.field("sortingLayerID", sortingLayerID);
}

const Bounds& Renderer::RefreshWorldBounds(const Bounds* local) const {
  const Transform& t = watchedTransform();
  BoundsCache& c = boundsCache_;
  // Without a local box the result is a box of zero size at the transform's position.
  c.world = local ? local->Transformed(t.localToWorldMatrix()) : Bounds(t.position(), {});
  c.hasLocal = local != nullptr;
  if (local) c.local = *local;
  c.worldVersion = t.worldVersion();
  return c.world;
}

// One matching component is enough, enabled or not; CallOn leaves out the disabled ones at call
// time.
bool Renderer::hearsWillRender() const {
  GameObject& go = gameObject();
  for (size_t k = 0; k < go.componentCount(); ++k)
    if (go.componentAt(k).type().has(HookWillRender)) return true;
  return false;
}

void Renderer::OnEnable() { RenderWorld::Get().Add(this); }
void Renderer::OnDisable() { RenderWorld::Get().Remove(this); }

}  // namespace engine
