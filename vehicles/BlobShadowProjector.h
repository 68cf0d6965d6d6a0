#pragma once

// A cheap round shadow under the vehicle for quality levels without real
// shadows: a projector looking straight down from above the vehicle throws
// `material` (a soft dark blob) on the terrain only. With real shadows on
// it switches itself off and adds nothing.

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Reflection.h"
#include "engine/render/Material.h"
#include "engine/render/AssetFields.h"
#include "engine/render/Projector.h"

namespace cragway {

class BlobShadowProjector final : public engine::Component {
  ENGINE_COMPONENT(BlobShadowProjector)

  static constexpr int kTerrainLayer = 10;

  float nearClippingPlane = 1.5f, farClippingPlane = 5;
  float fieldOfView = 30, aspectRatio = 1;
  std::shared_ptr<engine::Material> material;

  engine::Ref<engine::Projector> projector;  // made at Awake when used

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  // The blob falls straight down whichever way the vehicle leans.
  void LateUpdate() override;
};

}  // namespace cragway
