#pragma once

// A live picture of a vehicle template inside the interface: every sprite
// of the template's own renderers, placed, turned and layered as in the
// template and scaled to fit the rectangle, with the body idling (a small
// engine shake) while the wheels stand.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Reflection.h"
#include "engine/core/SceneIO.h"
#include "engine/ui/RectTransform.h"

namespace cragway {

class VehiclePreview final : public engine::Component {
  ENGINE_COMPONENT(VehiclePreview)

  engine::PrefabRef vehiclePrefab;
  float shake = 1.2f;       // layout units of the idle shake
  float frequency = 24.0f;  // shakes per second

  // A dark outline only (a vehicle not yet released).
  void SetSilhouette(bool on);
  // Number of sprites shown.
  size_t parts() const { return parts_.size(); }

  void Reflect(engine::Fields& f) override;
  void Start() override;
  void Update() override;

 private:
  struct Part {
    engine::Ref<engine::RectTransform> rect;
    engine::Vec2 rest;
    bool body;
    engine::Color color;
  };
  void ApplyColors();
  std::vector<Part> parts_;
  bool silhouette_ = false;
};

}  // namespace cragway
