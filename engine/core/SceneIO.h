// Turning JSON into object trees (scenes and templates), object trees into
// JSON (debug dumps), and copying trees (Instantiate).
//
// Object entry:
//   { "name": "Car", "tag": "Player", "layer": 8 | "kart", "active": true,
//     "position": [x, y, z], "rotation": [x, y, z] (Euler degrees), "scale": [x, y, z],
//     "components": [ { "type": "Rigidbody2D", "enabled": true, "mass": 2, ... } ],
//     "children": [ ...object entries... ],
//     "template": "Coin",                    // an instance of assets/templates/Coin.json
//     "set": { "CoinScript": { "value": 5 }, "child/path:Type": { ... } } }  // field overrides
// Scene file: { "objects": [ ...object entries... ] }. Template file: one object entry.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/Math.h"
#include "engine/core/Reflection.h"

namespace engine {

class GameObject;
class Scene;
class Component;

class SceneIO {
 public:
  // Limits of one scene or template file: how deep objects may nest (template
  // copies included) and how many objects it may make. Beyond them the file
  // is refused with an error naming it.
  static constexpr int kMaxDepth = 64;
  static constexpr size_t kMaxObjects = 100000;

  // Builds a scene file's objects as roots of `scene` and activates them. A
  // top-level object that fails is logged (naming file, object and field)
  // and skipped. Returns the number of objects that failed.
  static int BuildScene(const Json& data, Scene& scene, const std::string& file);

  // Builds one template tree, detached and never active. Throws LoadError.
  static std::unique_ptr<GameObject> BuildPrototype(const Json& data, const std::string& file);

  // Copies `src` under `parent` (or as a root of the active scene) and
  // activates the copy. With `worldPose` the copy's root is placed there,
  // otherwise it keeps the original's local pose.
  static GameObject* Clone(const GameObject& src, GameObject* parent,
                           std::optional<std::pair<Vec3, Quat>> worldPose, Scene* scene = nullptr);

  // Debug/support form of an object tree (same shape as the files).
  static Json Dump(const GameObject& root);

  // Applies a JSON map of field values to a component; throws LoadError on an unknown field.
  static void ApplyFields(Component& c, const Json& fields, ReadContext& ctx);
};

// A loaded template: a prototype tree that Instantiate copies.
class Prefab {
 public:
  // Loads assets/templates/<name>.json once (or a registered template).
  // Logs and returns null when it is missing or invalid.
  static const Prefab* Load(const std::string& name);
  // As Load, but throws LoadError with the reason.
  static const Prefab& Require(const std::string& name);
  // Templates built in code (tests, tools); take precedence over files.
  static void Register(const std::string& name, Json data);
  static void ClearCache();

  const std::string& name() const { return name_; }
  const GameObject& root() const { return *root_; }

  Prefab(std::string name, std::unique_ptr<GameObject> root);
  ~Prefab();

 private:
  std::string name_;
  std::unique_ptr<GameObject> root_;
};

// A field that names a template; loads it on first use.
struct PrefabRef {
  std::string name;
  const Prefab* get() const;
  explicit operator bool() const { return !name.empty() && get() != nullptr; }
};

template <>
struct FieldTraits<PrefabRef> : PlainCopy<PrefabRef> {
  static void read(PrefabRef& v, const Json& j, ReadContext& c) {
    if (j.is_null()) { v.name.clear(); return; }
    if (!j.is_string()) c.fail("expected a template name");
    v.name = j.get<std::string>();
  }
  static Json write(const PrefabRef& v, WriteContext&) { return v.name.empty() ? Json(nullptr) : Json(v.name); }
};

}  // namespace engine
