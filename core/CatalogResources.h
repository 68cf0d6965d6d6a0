#pragma once

// The catalog's data files: assets/catalog/<path>.json, where a path is
// "GameSettings" or "Vehicles/" + identifier. Resources registered in code
// (tests, tools) take precedence over the files.

#include <memory>
#include <string>

#include "engine/core/Reflection.h"

namespace cragway {

class CatalogResources {
 public:
  // The resource's JSON (shared, not copied: a file's parsed form is kept
  // while the file is unchanged); throws engine::LoadError naming the file
  // when it is missing, unreadable or not JSON. `file` receives the name
  // used in messages.
  static std::shared_ptr<const engine::Json> Read(const std::string& path, std::string& file);
  static bool Exists(const std::string& path);
  // Paths are "/"-separated names of letters, digits, '_' and '-'; nothing
  // else reaches the file system (identifiers may come from the service).
  static bool IsValidPath(const std::string& path);
  // An identifier usable as one path component.
  static bool IsValidName(const std::string& name);

  static void Register(const std::string& path, engine::Json data);
  // Forgets registered resources and everything loaded from them.
  static void ClearRegistered();
  static std::string FilePath(const std::string& path);
  static std::string Directory();
};

}  // namespace cragway
