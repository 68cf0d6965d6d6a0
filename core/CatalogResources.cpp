/*
 * Finds catalog documents by path, first among those registered in memory and then as JSON files
 * under the assets directory. Exists and Read check the path before they touch either. Registering
 * or clearing also empties the VehicleDescriptor cache, which could otherwise keep serving
 * descriptors built from the old data.
 */
#include "core/CatalogResources.h"

#include <fstream>
#include <map>
#include <sstream>

#include "core/VehicleDescriptor.h"
#include "engine/core/Application.h"
#include "engine/core/AssetFiles.h"

namespace cragway {

namespace {
std::map<std::string, std::shared_ptr<const engine::Json>>& Registered() {
  static std::map<std::string, std::shared_ptr<const engine::Json>> r;
  return r;
}
}  // namespace

bool CatalogResources::IsValidName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}

// Each part between slashes must be a valid name, so "Vehicles/" fails on its empty last part and
// "../x" on its dots.
bool CatalogResources::IsValidPath(const std::string& path) {
  if (path.empty() || path.size() > 200) return false;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!IsValidName(part)) return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

std::string CatalogResources::Directory() { return engine::Application::assetsPath() + "/catalog"; }

std::string CatalogResources::FilePath(const std::string& path) { return Directory() + "/" + path + ".json"; }

bool CatalogResources::Exists(const std::string& path) {
  if (!IsValidPath(path)) return false;
  if (Registered().count(path)) return true;
  // Only opens the file, so a true result does not promise that Read can parse it.
  std::ifstream in(FilePath(path));
  return static_cast<bool>(in);
}

std::shared_ptr<const engine::Json> CatalogResources::Read(const std::string& path, std::string& file) {
  if (!IsValidPath(path)) {
    // Set before the throw, as on each path below, so the caller has a name for its own messages
    // too.
    file = "catalog resource '" + path + "'";
    throw engine::LoadError(file + ": invalid resource name");
  }
  if (auto it = Registered().find(path); it != Registered().end()) {
    file = "catalog resource " + path;
    return it->second;
  }
  file = FilePath(path);
  std::shared_ptr<const engine::Json> doc;
  try {
    doc = engine::AssetFiles::ReadJson(file);  // parsed once while the file is unchanged
  } catch (const engine::Json::exception& e) {
    throw engine::LoadError(file + ": " + e.what());
  }
  if (!doc) throw engine::LoadError(file + ": not found");
  return doc;
}

void CatalogResources::Register(const std::string& path, engine::Json data) {
  // Replaces an earlier entry of the same path; callers still holding the old document keep it
  // alive through their shared pointer.
  Registered()[path] = std::make_shared<const engine::Json>(std::move(data));
  VehicleDescriptor::ClearCache();
}

void CatalogResources::ClearRegistered() {
  Registered().clear();
  VehicleDescriptor::ClearCache();
}

}  // namespace cragway
