#pragma once

// Names a vehicle for views of other players' rides (leaderboard rows, ghost
// playback): its template and its icon. Found by the catalog resource
// "Vehicles/" + the vehicle identifier:
//   assets/catalog/Vehicles/<identifier>.json
//   { "vehicle": "Vehicles/<identifier>",   // template; null for none
//     "icon": "icons/vehicles/<identifier>" }

#include <optional>
#include <string>

#include "engine/core/Reflection.h"
#include "engine/core/SceneIO.h"

namespace cragway {

class VehicleIdentity;

class VehicleDescriptor {
 public:
  engine::PrefabRef vehicle;
  std::string icon;  // picture name

  // The identifier of the template's vehicle; none without a template.
  std::optional<std::string> identifier() const;
  // The template's vehicle identity; null without a template.
  const VehicleIdentity* identity() const;

  // The descriptor of a vehicle identifier, loaded once. Null (logged once)
  // when the identifier is not a valid name, or there is no valid descriptor.
  static const VehicleDescriptor* Find(const std::string& identifier);
  // Loads and validates "Vehicles/" + identifier; throws engine::LoadError
  // naming the file and the field.
  static VehicleDescriptor Load(const std::string& identifier);
  static void ClearCache();

  static constexpr const char* path = "Vehicles/";
};

}  // namespace cragway
