/*
 * Keeps the fuel, upgrade and driver state that vehicles share. Levels go from SetUpgradeLevels
 * through ApplyUpgrades, which clamps them, to ApplyUpgrade, which stores a value from 0 to 1 by
 * the slot's kind; the fuel kind sets the ratio that FixedUpdate burns by. Awake does not apply
 * upgrades, so the stored levels take effect only once ApplyUpgrades runs.
 */
#include "vehicles/CarScript.h"

#include <algorithm>

#include "core/GameManager.h"
#include "engine/audio/AudioFields.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/PolygonCollider2D.h"
#include "engine/render/AssetFields.h"

namespace cragway {

using namespace engine;

void CarScript::Reflect(Fields& f) {
  VehicleIdentity::Reflect(f);
  f.field("preview", preview)
      .field("chassis", chassis)
      .field("frontWheel", frontWheel)
      .field("rearWheel", rearWheel)
      .field("vehicleLights", vehicleLights)
      .field("engineIdle", engineIdle)
      .field("engineHighRev", engineHighRev)
      .field("character", character)
      .field("characterJoints", characterJoints)
      .field("go", go)
      .field("stop", stop)
      .field("park", park)
      .field("invertedTilt", invertedTilt)
      .field("fuelConsumptionIdle", fuelConsumptionIdle)
      .field("fuelConsumptionActive", fuelConsumptionActive)
      .field("maxFuelConsumptionRatio", maxFuelConsumptionRatio)
      .field("minFuelConsumptionRatio", minFuelConsumptionRatio)
      .field("fuelConsumptionRatio", fuelConsumptionRatio)
      .field("remainingFuel", remainingFuel)
      .field("driverDown", driverDown)
      .field("upgradeParts", upgradeParts)
      .field("upgradeLevels", upgradeLevels);
}

void CarScript::Awake() {
  rearWheelBody = rearWheel ? rearWheel->GetComponent<Rigidbody2D>() : nullptr;

  // The world box of the chassis outline, its centre taken back into the
  // chassis' frame. Worked out from the outline itself so that it does not
  // depend on whether the physics world has made the shape yet.
  if (chassis) {
    Transform& ct = chassis->transform();
    if (auto* poly = chassis->GetComponent<PolygonCollider2D>(); poly && !poly->points().empty()) {
      Transform& pt = poly->transform();
      // The box starts inside out, so the first point sets both corners.
      Vec3 lo{1e30f, 1e30f, 0}, hi{-1e30f, -1e30f, 0};
      for (Vec2 p : poly->points()) {
        Vec3 w = pt.TransformPoint(Vec3(p + poly->offset()));
        lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), 0};
        hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), 0};
      }
      Vec3 centre{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, ct.position().z};
      // Kept in the chassis' frame so that chassisCenter can follow later movement and rotation.
      // The box is aligned to the world axes in the pose held at Awake.
      chassisLocalCenter = ct.InverseTransformPoint(centre);
    }
  }

  // This applies to the two layers as a whole, not to one vehicle, and holds until
  // ReleaseCharacter turns it back.
  Physics2D::IgnoreLayerCollision(kVehicleLayer, kDriverLayer, true);
}

void CarScript::FixedUpdate() {
  if (park) return;
  float rate = (go || stop) ? fuelConsumptionActive : fuelConsumptionIdle;
  // At the default active rate of 0.04 and a ratio of 1, a full tank of 1 lasts 25 seconds; idling
  // at 0.01 it lasts 100.
  remainingFuel -= rate * Time::fixedDeltaTime() * fuelConsumptionRatio;
  if (remainingFuel < 0) remainingFuel = 0;
}

float CarScript::NormalisedLevel(int32_t level, int32_t maxLevel) {
  // A catalog with a single level has nothing to interpolate.
  if (maxLevel <= 1) return 0;
  // Level 1 gives 0 and the highest level gives 1; level 3 of 5 gives 2 / 4 = 0.5.
  return static_cast<float>(level - 1) / static_cast<float>(maxLevel - 1);
}

void CarScript::ApplyUpgrades() {
  for (int slot = 0; slot < kUpgradeSlots; ++slot) {
    int32_t maxLevel = GetUpgradeMaxLevel();
    // A reference, so the clamped level is written back: with a maximum of 5, a stored 0 becomes 1
    // and a 9 becomes 5.
    int32_t& level = upgradeLevels[slot];
    if (level <= 0) level = 1;
    if (level > maxLevel) level = maxLevel;
    ApplyUpgrade(slot, NormalisedLevel(level, maxLevel));
  }
}

void CarScript::ApplyUpgrade(int32_t upgrade, float value) {
  if (upgrade < 0 || upgrade >= kUpgradeSlots) return;
  // If two slots hold the same kind, the later slot's value replaces the earlier one's.
  switch (static_cast<UpgradeKind>(upgradeParts[upgrade])) {
    case UpgradeKind::Engine: engineUpdate = value; break;
    case UpgradeKind::Suspension: suspensionUpdate = value; break;
    case UpgradeKind::Tires: tiresUpdate = value; break;
    case UpgradeKind::FrontDrive: fwdUpdate = value; break;
    case UpgradeKind::FuelEconomy:
      // Falls from the maximum at value 0 to the minimum at 1: with ratios 1 and 0.6, a value of
      // 0.5 gives 0.8.
      fuelConsumptionRatio = maxFuelConsumptionRatio - (maxFuelConsumptionRatio - minFuelConsumptionRatio) * value;
      break;
    default: break;  // unknown kinds do nothing
  }
}

Vec3 CarScript::chassisCenter() const {
  if (!chassis) return {};
  return chassis->transform().TransformPoint(chassisLocalCenter);
}

int32_t CarScript::GetUpgradeMaxLevel() { return GameManager::settings().upgradeMaxLevel; }

void CarScript::SetUpgradeLevels(int32_t u0, int32_t u1, int32_t u2, int32_t u3) {
  upgradeLevels = {u0, u1, u2, u3};
  ApplyUpgrades();
}

void CarScript::ApplyMaxUpgradeLevels() {
  int32_t m = GetUpgradeMaxLevel();
  SetUpgradeLevels(m, m, m, m);
}

void CarScript::ReleaseCharacter() {
  for (auto& joint : characterJoints)
    if (joint) joint->setEnabled(false);
  Physics2D::IgnoreLayerCollision(kVehicleLayer, kDriverLayer, false);
  driverDown = true;
}

ENGINE_REGISTER_COMPONENT(CarScript)

}  // namespace cragway
