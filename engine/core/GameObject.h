// GameObject: a named node of the scene tree with a Transform and components.
#pragma once

#include <memory>
#include <typeinfo>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class Scene;
class Transform;
class Prefab;

namespace detail {
// dynamic_cast with the answer remembered per most-derived type: the offset
// from a Component to its T part is fixed for a type (no virtual bases).
template <class T>
T* CachedCast(Component* c) {
  struct Entry {
    const std::type_info* type;
    std::ptrdiff_t offset;
    bool is;
  };
  static thread_local std::vector<Entry> cache;
  const std::type_info* t = &typeid(*c);
  for (const Entry& e : cache)
    if (e.type == t) return e.is ? reinterpret_cast<T*>(reinterpret_cast<char*>(c) + e.offset) : nullptr;
  T* r = dynamic_cast<T*>(c);
  cache.push_back({t, r ? reinterpret_cast<char*>(r) - reinterpret_cast<char*>(c) : 0, r != nullptr});
  return r;
}
}  // namespace detail

class GameObject final : public Object {
 public:
  // Creates an active root object in the active scene (or `scene`). The
  // scene owns it; the pointer stays valid until it is destroyed.
  static GameObject* Create(std::string name = "GameObject", Scene* scene = nullptr);
  // Creates an active object under `parent` (local pose identity).
  static GameObject* CreateChild(GameObject& parent, std::string name);

  ~GameObject() override;

  // Counts changes to the shape of the object world: objects and components
  // added or removed, activity and enabled states, destroy marks, parents and
  // sibling order. Systems that cache a walk of the hierarchy redo it when
  // this has moved; values of fields never move it.
  static uint64_t hierarchyVersion() { return hierarchyVersion_; }
  static void TouchHierarchy() { ++hierarchyVersion_; }
  // Counts a change to this object's part of the hierarchy: in its scene's
  // version too.
  void touchHierarchy();

  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string t) { tag_ = std::move(t); }
  bool CompareTag(const std::string& t) const { return tag_ == t; }
  int layer() const { return layer_; }
  void setLayer(int layer);
  // Sets the layer of this object and all its descendants.
  void setLayerRecursively(int layer);

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  Transform& transform() const { return *transform_; }
  Scene* scene() const { return scene_; }
  // The parent object, or null for a root.
  GameObject* parent() const { return parent_; }
  size_t childCount() const { return children_.size(); }
  GameObject& child(size_t i) const { return *children_[i]; }

  // ---- components ----
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    attach(std::move(c));
    return raw;
  }
  // Adds a component by registered type; null when the type is unknown or abstract.
  Component* AddComponent(const ComponentType& type);

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (!c->destroyed_)
        if (T* t = As<T>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  void GetComponents(std::vector<T*>& out) const {
    for (const auto& c : components_)
      if (!c->destroyed_)
        if (T* t = As<T>(c.get())) out.push_back(t);
  }
  // `c` as a T, or null. A registered final type is recognised by its type
  // record (no dynamic_cast: lookups run every frame).
  template <class T>
  static T* As(Component* c) {
    if constexpr (std::is_final_v<T> && std::is_base_of_v<Component, T> && requires { T::StaticType(); }) {
      return &c->type() == &T::StaticType() ? static_cast<T*>(c) : nullptr;
    } else {
      return detail::CachedCast<T>(c);
    }
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    GetComponents(out);
    return out;
  }
  // Depth first, this object included.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (const auto& ch : children_)
      if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return;
    GetComponents(out);
    for (const auto& ch : children_) ch->GetComponentsInChildren(out, includeInactive);
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    GetComponentsInChildren(out, includeInactive);
    return out;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const GameObject* g = this; g; g = g->parent_)
      if (auto* t = g->GetComponent<T>()) return t;
    return nullptr;
  }
  size_t componentCount() const { return components_.size(); }
  Component& componentAt(size_t i) const { return *components_[i]; }

  // Direct child by name, or a descendant by "a/b/c"; null when missing.
  GameObject* FindChild(std::string_view path) const;
  // Path from the root ("Root/child/grandchild").
  std::string path() const;

  // ---- lookups over all loaded scenes ----
  static GameObject* Find(const std::string& name);  // active objects only
  static GameObject* FindWithTag(const std::string& tag);
  static std::vector<GameObject*> FindGameObjectsWithTag(const std::string& tag);
  template <class T>
  static T* FindObjectOfType(bool includeInactive = false);
  template <class T>
  static std::vector<T*> FindObjectsOfType(bool includeInactive = false);

  // Keeps a root object (the whole tree) alive across replacing scene loads.
  static void DontDestroyOnLoad(GameObject* object);

 private:
  friend class Transform;
  friend class Component;
  friend class Runtime;
  friend class Scene;
  friend class SceneManager;
  friend class SceneIO;
  friend class SceneIOAccess;
  friend class Prefab;

  explicit GameObject(std::string name);
  void attach(std::unique_ptr<Component> c);
  void updateActiveInHierarchy(bool parentActive);
  void collectActivityChange(bool parentActive, std::vector<Ref<GameObject>>& changed);
  void activateComponents();
  void deactivateComponents();
  void runDestroyHooks();  // OnDisable / OnDestroy, depth first
  void setSceneRecursive(Scene* s);
  void forEachDescendant(const std::function<void(GameObject&)>& fn);
  std::unique_ptr<GameObject> detachChild(GameObject* c);
  void removeDeadComponents();

  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  static inline uint64_t hierarchyVersion_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool prototype_ = false;  // part of a loaded template: never active, never called
  Transform* transform_ = nullptr;
  Scene* scene_ = nullptr;
  GameObject* parent_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

// Copies of templates and live objects. References inside the copied tree
// point into the copy; references outside it are kept.
GameObject* Instantiate(const GameObject& original, GameObject* parent = nullptr);
GameObject* Instantiate(const GameObject& original, Vec3 position, Quat rotation, GameObject* parent = nullptr);
GameObject* Instantiate(const Prefab& prefab, GameObject* parent = nullptr);
GameObject* Instantiate(const Prefab& prefab, Vec3 position, Quat rotation, GameObject* parent = nullptr);
template <class T>
T* Instantiate(const T& originalComponent, GameObject* parent = nullptr) {
  GameObject* copy = Instantiate(originalComponent.gameObject(), parent);
  return copy ? copy->GetComponent<T>() : nullptr;
}

// ---- component conveniences needing GameObject ----
template <class T>
T* Component::GetComponent() const {
  return gameObject_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return gameObject_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const {
  return gameObject_->GetComponentInParent<T>();
}

}  // namespace engine

#include "engine/core/Scene.h"

namespace engine {
template <class T>
T* GameObject::FindObjectOfType(bool includeInactive) {
  T* found = nullptr;
  SceneManager::ForEachRoot([&](GameObject& root) {
    if (!found) found = root.GetComponentInChildren<T>(includeInactive);
  });
  return found;
}
template <class T>
std::vector<T*> GameObject::FindObjectsOfType(bool includeInactive) {
  std::vector<T*> out;
  SceneManager::ForEachRoot([&](GameObject& root) { root.GetComponentsInChildren(out, includeInactive); });
  return out;
}
}  // namespace engine
