// The template cache: templates loaded from assets/templates or registered
// in code, each built once into a prototype that Instantiate copies.
#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "engine/core/AssetFiles.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Transform.h"

namespace engine {

namespace {
// `loaded` owns the built prototypes, `registered` holds data supplied in code, and `loading`
// names the templates being built right now, which exposes cycles and limits nesting.
struct PrefabCache {
  std::map<std::string, std::unique_ptr<Prefab>> loaded;
  std::map<std::string, std::shared_ptr<const Json>> registered;
  std::set<std::string> loading;
};
PrefabCache& Cache() {
  static PrefabCache c;
  return c;
}

bool ValidAssetName(const std::string& name) {
  // The name becomes part of a file path, so a leading slash or any ".." is refused, even inside a
  // word such as "a..b".
  if (name.empty() || name.size() > 200 || name.front() == '/' || name.find("..") != std::string::npos) return false;
  // isalnum is undefined for negative values, hence the cast to unsigned char.
  for (char ch : name)
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-' || ch == '/' || ch == '.' ||
          ch == ' '))
      return false;
  return true;
}
}  // namespace

Prefab::Prefab(std::string name, std::unique_ptr<GameObject> root) : name_(std::move(name)), root_(std::move(root)) {}
Prefab::~Prefab() = default;

const Prefab& Prefab::Require(const std::string& name) {
  PrefabCache& c = Cache();
  if (auto it = c.loaded.find(name); it != c.loaded.end()) return *it->second;
  if (!ValidAssetName(name)) throw LoadError("invalid template name '" + name + "'");
  if (c.loading.count(name)) throw LoadError("template '" + name + "' contains itself");
  if (c.loading.size() >= static_cast<size_t>(SceneIO::kMaxDepth))
    throw LoadError("template '" + name + "': templates nest more than " + std::to_string(SceneIO::kMaxDepth) +
                    " deep");
  // The file's parsed form is shared while the file is unchanged (it also
  // outlives Runtime::Reset); the prototype is built anew from it.
  std::shared_ptr<const Json> data;
  std::string file;
  // Registered data takes precedence over a file of the same name; `file` then serves only as a
  // label for messages.
  if (auto r = c.registered.find(name); r != c.registered.end()) {
    data = r->second;
    file = "template " + name;
  } else {
    std::optional<FileStamp> now;
    file = AssetFiles::Resolve("templates/" + name + ".json", now);
    try {
      data = AssetFiles::ReadJson(file, now);
    } catch (const Json::exception& e) {
      throw LoadError(file + ": " + e.what());
    }
    if (!data) throw LoadError(file + ": template not found");
  }
  // The name stays listed while its prototype is built, so a nested request for the same name
  // reaches the "contains itself" check instead of recursing forever.
  c.loading.insert(name);
  std::unique_ptr<GameObject> root;
  try {
    root = SceneIO::BuildPrototype(*data, file);
  } catch (...) {
    // Without this, a failed build would leave the name listed and the next attempt would wrongly
    // report a cycle.
    c.loading.erase(name);
    throw;
  }
  c.loading.erase(name);
  auto prefab = std::make_unique<Prefab>(name, std::move(root));
  // Taken before the move. The Prefab itself stays put on the heap, so the reference holds until
  // Register replaces this name or ClearCache runs.
  const Prefab& ref = *prefab;
  c.loaded[name] = std::move(prefab);
  return ref;
}

// Turns a LoadError into a logged message and null; other exceptions still reach the caller.
const Prefab* Prefab::Load(const std::string& name) {
  try {
    return &Require(name);
  } catch (const LoadError& e) {
    Log::Error(e.what());
    return nullptr;
  }
}

void Prefab::Register(const std::string& name, Json data) {
  Cache().registered[name] = std::make_shared<const Json>(std::move(data));
  // Dropping the built prototype makes the next Require use the new data, but ends references to
  // the old one.
  Cache().loaded.erase(name);
}

void Prefab::ClearCache() {
  Cache().loaded.clear();
  // Registered data goes too, so those names fall back to files until registered again.
  Cache().registered.clear();
}

const Prefab* PrefabRef::get() const { return name.empty() ? nullptr : Prefab::Load(name); }

GameObject* Instantiate(const Prefab& prefab, GameObject* parent) {
  if (parent) return SceneIO::Clone(prefab.root(), parent, std::nullopt);
  // Without a parent, the prototype's own local position and rotation are passed as the explicit
  // pose.
  return SceneIO::Clone(prefab.root(), nullptr,
                        std::make_pair(prefab.root().transform().localPosition(), prefab.root().transform().localRotation()));
}

GameObject* Instantiate(const Prefab& prefab, Vec3 position, Quat rotation, GameObject* parent) {
  return SceneIO::Clone(prefab.root(), parent, std::make_pair(position, rotation));
}

}  // namespace engine

