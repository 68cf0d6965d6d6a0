// Private to SceneIO: access to the object internals that building and
// copying trees set directly, and the field copy they share.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"

namespace engine {

class SceneIOAccess {
 public:
  static std::unique_ptr<GameObject> NewObject(std::string name) {
    return std::unique_ptr<GameObject>(new GameObject(std::move(name)));
  }
  static void SetActiveSelf(GameObject& g, bool v) { g.activeSelf_ = v; }
  static void SetPrototype(GameObject& g, bool v) { g.prototype_ = v; }
  static void AddChild(GameObject& parent, std::unique_ptr<GameObject> child) {
    child->parent_ = &parent;
    parent.children_.push_back(std::move(child));
  }
  static void AddComponentRaw(GameObject& g, Component* c, bool enabled) {
    c->gameObject_ = &g;
    c->enabled_ = enabled;
    g.components_.emplace_back(c);
  }
  static void SetScene(GameObject& g, Scene* s) { g.setSceneRecursive(s); }
  static void Activate(GameObject& g, bool parentActive) { g.updateActiveInHierarchy(parentActive); }
  static bool IsDestroyed(const Component& c) { return c.destroyed_; }
  // Marks a tree as a template's prototype (never active) or not.
  static void MarkPrototype(GameObject& g, bool value);
  // Copies a tree's objects and components, not yet their fields; records
  // each copy in ctx.map and each component with its copy in `pairs`.
  static std::unique_ptr<GameObject> CloneTree(const GameObject& src, CloneContext& ctx,
                                               std::vector<std::pair<Component*, Component*>>& pairs);
};

namespace detail {
// Copies each source component's fields into its copy (after the trees are
// built, so that references inside the tree map to the copies).
void CopyFields(std::vector<std::pair<Component*, Component*>>& pairs, CloneContext& ctx);
}  // namespace detail

}  // namespace engine
