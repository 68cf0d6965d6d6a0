// Components that record a vehicle's ride as a ghost track and replay a
// track on a passive copy of a vehicle.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "ghosts/GhostFile.h"
#include "ghosts/GhostTrack.h"

namespace engine {
class Rigidbody2D;
class Material;
}  // namespace engine

namespace cragway {

class CarScript;
class GhostRenderer;

// Counts the fixed steps while enabled and hands each to DoFixedUpdate.
class GhostVehicle : public engine::Component {
  ENGINE_COMPONENT(GhostVehicle)

  CarScript* vehicle = nullptr;  // on the same object
  engine::Transform* chassisTransform = nullptr;
  GhostFile file;
  int64_t frame = 0;

  // World position of the chassis.
  engine::Vec3 position() const;

  void Awake() override;
  void FixedUpdate() override;

 protected:
  virtual void DoFixedUpdate(int64_t frameNumber) = 0;
};

class GhostVehicleRecorder : public GhostVehicle {
  ENGINE_COMPONENT(GhostVehicleRecorder)

  GhostTrackRecorder track;  // savedPosition, savedFrame

  // Inserts a pause of `seconds` into the track (a paid refuel).
  void Freeze(float seconds);

  void Awake() override;
  void Start() override;  // first enabled: the start of the race

 protected:
  void DoFixedUpdate(int64_t frameNumber) override;
};

class GhostVehiclePlayer : public GhostVehicle {
  ENGINE_COMPONENT(GhostVehiclePlayer)

  engine::Rigidbody2D* chassisBody = nullptr;
  GhostTrackPlayer track;  // savedPosition, savedFrame, restored pose, step
  GhostRenderer* renderer() const { return renderer_; }

  // Places the ghost at the track's origin; call once after `file` is set.
  void Init();

  void Awake() override;
  void Start() override;

 protected:
  void DoFixedUpdate(int64_t frameNumber) override;

 private:
  void MoveChassis();
  GhostRenderer* renderer_ = nullptr;
};

// Draws a vehicle translucently: every material becomes a "Sprites/Ghost"
// copy whose "_Alpha" follows `alpha`.
class GhostRenderer : public engine::Component {
  ENGINE_COMPONENT(GhostRenderer)

  float alpha = 1;
  std::vector<std::shared_ptr<engine::Material>> ghostMaterials;

  void Awake() override;
  void LateUpdate() override;
};

class GhostLayers {
 public:
  static constexpr int Ghost = 13;
  static constexpr int Terrain = 10;
  // Sets the layer of `object` and all its descendants.
  static void SetLayer(engine::GameObject& object, int layer) { object.setLayerRecursively(layer); }
};

}  // namespace cragway
