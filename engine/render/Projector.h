// Projector: throws its material's "_ShadowTex" onto the renderers in its
// view volume (a perspective frustum along its forward axis, or a box when
// orthographic) except those on ignored layers. Blob shadows use it with a
// mask that keeps only the terrain layer.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine {

class Projector final : public Component {
  ENGINE_COMPONENT(Projector)

  ~Projector() override;

  float nearClipPlane = 0.1f;
  float farClipPlane = 100.0f;
  float fieldOfView = 60.0f;
  float aspectRatio = 1.0f;
  bool orthographic = false;
  float orthographicSize = 10.0f;
  uint32_t ignoreLayers = 0;  // layers it does not fall on
  std::shared_ptr<Material> material;

  // World space -> projector clip space.
  Mat4 viewProjection() const;
  // World bounds of the view volume.
  Bounds volumeBounds() const;
  bool AffectsLayer(int layer) const { return (ignoreLayers & (1u << (layer & 31))) == 0; }

  void Reflect(Fields& f) override;
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace engine
