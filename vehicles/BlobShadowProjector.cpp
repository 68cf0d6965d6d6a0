/*
 * Adds a projector once at Awake if shadow quality is Disable and a material is set, and resets
 * the world rotation in LateUpdate.
 */
#include "vehicles/BlobShadowProjector.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Light.h"

namespace cragway {

using namespace engine;

void BlobShadowProjector::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("nearClippingPlane", nearClippingPlane).field("farClippingPlane", farClippingPlane);
  f.field("fieldOfView", fieldOfView).field("aspectRatio", aspectRatio).field("material", material);
}

void BlobShadowProjector::Awake() {
  if (QualitySettings::shadows() != ShadowQuality::Disable) {
    setEnabled(false);
    return;
  }
  if (!material) return;
  auto* p = gameObject().AddComponent<Projector>();
  p->nearClipPlane = nearClippingPlane;
  p->farClipPlane = farClippingPlane;
  p->fieldOfView = fieldOfView;
  p->aspectRatio = aspectRatio;
  p->material = material;
  // Every bit but bit 10 is set, so the projector ignores all layers except the terrain's.
  p->ignoreLayers = ~(1u << kTerrainLayer);
  projector.reset(p);
  // Points the object down at once rather than at the first LateUpdate.
  LateUpdate();
}

void BlobShadowProjector::LateUpdate() { transform().setEulerAngles({90, 0, 0}); }

ENGINE_REGISTER_COMPONENT(BlobShadowProjector)

}  // namespace cragway
