// PhysicsMaterial2D: friction and bounciness of colliders. Colliders share a
// material through a handle; edits to a shared material reach a collider
// when its fixtures are made again (setting the material, or disabling and
// enabling the collider). Contacts mix two materials as friction
// sqrt(f1 * f2) and bounciness max(b1, b2).
#pragma once

#include <memory>
#include <string>

#include "engine/core/Reflection.h"

namespace engine {

class PhysicsMaterial2D {
 public:
  PhysicsMaterial2D() = default;
  PhysicsMaterial2D(std::string n, float f, float b) : name(std::move(n)), friction(f), bounciness(b) {}
  std::string name;
  float friction = 0.4f;
  float bounciness = 0.0f;

  // Materials named in data files ("material": "Ice") are looked up here;
  // game code registers them before loading.
  static void Register(const std::shared_ptr<PhysicsMaterial2D>& material);
  static std::shared_ptr<PhysicsMaterial2D> Find(const std::string& name);
};

using PhysicsMaterial2DRef = std::shared_ptr<PhysicsMaterial2D>;

// In data files a material is null, a registered name, or an inline object
// {"name": ..., "friction": 0.3, "bounciness": 0}. Copies share the material.
template <>
struct FieldTraits<PhysicsMaterial2DRef> {
  static void read(PhysicsMaterial2DRef& v, const Json& j, ReadContext& c);
  static Json write(const PhysicsMaterial2DRef& v, WriteContext& c);
  static void copy(PhysicsMaterial2DRef& d, const PhysicsMaterial2DRef& s, CloneContext&) { d = s; }
};

}  // namespace engine
