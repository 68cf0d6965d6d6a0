/*
 * Finds the template and icon for a vehicle identifier and checks that they belong together. Find
 * answers from a cache shared by the whole process and calls Load on the first request; Load reads
 * the catalog entry, requires the template and compares the identifier stored in it with the one
 * asked for. Load throws on bad data, while Find turns that into a log entry and null.
 */
#include "core/VehicleDescriptor.h"

#include <map>
#include <memory>

#include "core/CatalogReader.h"
#include "core/CatalogResources.h"
#include "core/VehicleIdentity.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace cragway {

namespace {
// Entries are held by pointer, so descriptors handed out stay put as the map grows. A null entry
// records an identifier whose load failed.
std::map<std::string, std::unique_ptr<VehicleDescriptor>>& Cache() {
  static std::map<std::string, std::unique_ptr<VehicleDescriptor>> c;
  return c;
}
}  // namespace

const VehicleIdentity* VehicleDescriptor::identity() const {
  const engine::Prefab* p = vehicle.name.empty() ? nullptr : vehicle.get();
  return p ? p->root().GetComponent<VehicleIdentity>() : nullptr;
}

std::optional<std::string> VehicleDescriptor::identifier() const {
  const VehicleIdentity* v = identity();
  if (!v) return std::nullopt;
  return v->identifier;
}

VehicleDescriptor VehicleDescriptor::Load(const std::string& identifier) {
  std::string file;
  // Checked before the identifier becomes part of a resource name.
  if (!CatalogResources::IsValidName(identifier))
    throw engine::LoadError("vehicle descriptor '" + identifier + "': invalid identifier");
  std::shared_ptr<const engine::Json> data = CatalogResources::Read(path + identifier, file);
  CatalogReader r(*data, file, "");
  VehicleDescriptor d;
  if (!r.IsNull("vehicle")) {
    d.vehicle.name = r.Text("vehicle");
    const engine::Prefab* prefab = nullptr;
    try {
      prefab = &engine::Prefab::Require(d.vehicle.name);
    } catch (const engine::LoadError& e) {
      // prefab is still null here, so the code below relies on Fail not returning.
      r.Fail("vehicle", e.what());
    }
    const auto* v = prefab->root().GetComponent<VehicleIdentity>();
    if (!v) r.Fail("vehicle", "template '" + d.vehicle.name + "' has no VehicleIdentity");
    // The descriptor is found by this identifier: they must agree.
    if (v->identifier != identifier)
      r.Fail("vehicle", "template '" + d.vehicle.name + "' is vehicle '" + v->identifier + "', not '" + identifier + "'");
  }
  d.icon = r.Text("icon", "");
  r.Finish();
  return d;
}

const VehicleDescriptor* VehicleDescriptor::Find(const std::string& identifier) {
  auto& cache = Cache();
  if (auto it = cache.find(identifier); it != cache.end()) return it->second.get();
  std::unique_ptr<VehicleDescriptor> found;
  if (!CatalogResources::IsValidName(identifier)) {
    engine::Log::Error("No vehicle descriptor for an invalid identifier");
    return nullptr;  // not cached: outside input must not grow the cache
  }
  try {
    found = std::make_unique<VehicleDescriptor>(Load(identifier));
  } catch (const engine::LoadError& e) {
    engine::Log::Error(e.what());
  }
  const VehicleDescriptor* result = found.get();
  // A failure is stored as well, so later requests return null without reading the file or logging
  // again.
  cache[identifier] = std::move(found);
  return result;
}

// This destroys the descriptors, so pointers obtained from Find must not be used afterwards.
void VehicleDescriptor::ClearCache() { Cache().clear(); }

}  // namespace cragway
