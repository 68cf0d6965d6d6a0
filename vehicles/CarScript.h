#pragma once

// The vehicle component every drivable vehicle carries (through one of its
// kinds): catalog identity and prices (from VehicleIdentity), the four
// upgrade slots, the fuel tank, the pedal inputs written by the level, and
// the driver with the joints that hold it in the seat.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/VehicleIdentity.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"
#include "engine/physics2d/Joint2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/render/Sprite.h"

namespace engine {
// Exactly four integers: [a, b, c, d].
template <>
struct FieldTraits<std::array<int32_t, 4>> : PlainCopy<std::array<int32_t, 4>> {
  static void read(std::array<int32_t, 4>& v, const Json& j, ReadContext& c) {
    if (!j.is_array() || j.size() != 4) c.fail("expected a list of four integers");
    for (size_t i = 0; i < 4; ++i) {
      if (!j[i].is_number_integer()) c.fail("expected a list of four integers");
      v[i] = j[i].get<int32_t>();
    }
  }
  static Json write(const std::array<int32_t, 4>& v, WriteContext&) { return Json::array({v[0], v[1], v[2], v[3]}); }
};
}  // namespace engine

namespace cragway {

// What an upgrade slot improves.
enum class UpgradeKind : int32_t { Engine = 0, Suspension = 1, Tires = 2, FrontDrive = 3, FuelEconomy = 4 };

class CarScript : public VehicleIdentity {
  ENGINE_COMPONENT(CarScript)

  static constexpr int kUpgradeSlots = 4;
  // Physics layers the vehicle and its driver's body parts are on.
  static constexpr int kVehicleLayer = 8;
  static constexpr int kDriverLayer = 9;

  // ---- authored ----
  std::shared_ptr<engine::Sprite> preview;  // garage picture
  engine::Ref<engine::GameObject> chassis, frontWheel, rearWheel;
  std::vector<engine::Ref<engine::GameObject>> vehicleLights;  // entries may be empty
  std::shared_ptr<engine::AudioClip> engineIdle, engineHighRev;
  engine::Ref<engine::GameObject> character;
  std::vector<engine::Ref<engine::Joint2D>> characterJoints;  // seat joints

  // ---- pedals, written by the level every frame ----
  bool go = false, stop = false;
  bool park = true;  // has not moved yet: no fuel burnt, wheels held
  bool invertedTilt = false;

  // ---- fuel ----
  float fuelConsumptionIdle = 0.01f;    // per second, no pedal
  float fuelConsumptionActive = 0.04f;  // per second, a pedal pressed
  float maxFuelConsumptionRatio = 1, minFuelConsumptionRatio = 1;  // at the lowest / highest fuel upgrade
  float fuelConsumptionRatio = 1;
  float remainingFuel = 1;

  bool driverDown = false;

  // ---- upgrades ----
  std::array<int32_t, kUpgradeSlots> upgradeParts{0, 1, 2, 3};   // UpgradeKind of each slot
  std::array<int32_t, kUpgradeSlots> upgradeLevels{1, 1, 1, 1};  // 1-based
  // Normalised upgrade values 0..1, set by ApplyUpgrade.
  float engineUpdate = 0, suspensionUpdate = 0, tiresUpdate = 0, fwdUpdate = 0;

  // ---- set when created ----
  engine::Ref<engine::Rigidbody2D> rearWheelBody;
  engine::Vec3 chassisLocalCenter;

  // The object the camera and the level follow; the base has none.
  virtual engine::GameObject* player() const { return nullptr; }

  // Normalises the four levels (correcting them in place) and applies each.
  virtual void ApplyUpgrades();
  // Stores a slot's normalised value according to the slot's kind.
  virtual void ApplyUpgrade(int32_t upgrade, float value);
  // Colour of the vehicle's dust and spray particles.
  virtual void SetParticleColor(engine::Color color) = 0;

  // Centre of the chassis collider in world coordinates.
  engine::Vec3 chassisCenter() const;
  bool outOfFuel() const { return remainingFuel <= 0; }

  // The catalog's highest upgrade level.
  static int32_t GetUpgradeMaxLevel();
  void SetUpgradeLevels(int32_t u0, int32_t u1, int32_t u2, int32_t u3);
  void ApplyMaxUpgradeLevels();
  // Throws the driver out: seat joints off, driver and vehicle collide again.
  void ReleaseCharacter();
  void Refuel() { remainingFuel = 1; }

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void FixedUpdate() override;

 protected:
  CarScript() = default;
  // Normalised value of a level: (level - 1) / (max - 1).
  static float NormalisedLevel(int32_t level, int32_t maxLevel);
};

}  // namespace cragway
