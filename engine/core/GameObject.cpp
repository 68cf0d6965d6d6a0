/*
 * Builds the object tree, switches parts of it on and off, searches it and takes it down.
 * Ownership runs downward (scene to root, parent to child, object to component), while parent,
 * scene and transform pointers are plain back references. Activity is derived: creation and
 * SetActive recompute it down the tree, collect the objects that flipped, then run their
 * components' hooks. Teardown has two stages: runDestroyHooks calls hooks and marks components,
 * and freeing comes later through removeDeadComponents or the destructor.
 */
#include "engine/core/GameObject.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Transform.h"

namespace engine {

// The Transform goes straight into components_ as element 0, bypassing attach. No hook can run
// yet; Awake waits for the first activation.
GameObject::GameObject(std::string name) : name_(std::move(name)) {
  auto t = std::make_unique<Transform>();
  t->gameObject_ = this;
  transform_ = t.get();
  components_.push_back(std::move(t));
}

GameObject::~GameObject() {
  // Children and components go first, so their refs are severed while this
  // object is still whole.
  children_.clear();
  // A separate pass, so that no component is freed while a sibling still has refs to be severed.
  for (auto& c : components_) c->severRefs();
  components_.clear();
}

void GameObject::touchHierarchy() {
  if (scene_) scene_->touchHierarchy();
  else TouchHierarchy();
}

// The scene pointer and ownership are set before activation, because an object without a scene
// never counts as active. Without `scene` there has to be an active scene.
GameObject* GameObject::Create(std::string name, Scene* scene) {
  Scene* s = scene ? scene : SceneManager::GetActiveScene();
  auto go = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
  GameObject* raw = go.get();
  raw->scene_ = s;
  s->adoptRoot(std::move(go));
  raw->updateActiveInHierarchy(true);
  return raw;
}

GameObject* GameObject::CreateChild(GameObject& parent, std::string name) {
  auto go = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
  GameObject* raw = go.get();
  raw->parent_ = &parent;
  raw->scene_ = parent.scene_;
  raw->prototype_ = parent.prototype_;
  parent.children_.push_back(std::move(go));
  // Needed even though activation also counts a change: under an inactive parent nothing flips,
  // and the new child would go uncounted.
  parent.touchHierarchy();
  raw->updateActiveInHierarchy(parent.activeInHierarchy_);
  return raw;
}

void GameObject::setLayer(int layer) {
  // Clamping comes before the comparison, so setLayer(40) on an object already at 31 notifies
  // nobody.
  layer = std::clamp(layer, 0, 31);
  if (layer == layer_) return;
  layer_ = layer;
  if (transform_ && transform_->observer_) transform_->observer_->OnTransformChange(*transform_, TransformObserver::Change::Layer);
  if (transform_) transform_->notifyWatches(TransformObserver::Change::Layer);
}

void GameObject::setLayerRecursively(int layer) {
  setLayer(layer);
  for (auto& c : children_) c->setLayerRecursively(layer);
}

void GameObject::attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->gameObject_ = this;
  components_.push_back(std::move(c));
  touchHierarchy();
  if (activeInHierarchy_) {
    if (!raw->awoken_) {
      // Set before the call, so a hook that toggles activity cannot cause a second Awake. An Awake
      // that throws is logged and still counts as done.
      raw->awoken_ = true;
      if (raw->type().has(HookAwake)) {
        try {
          raw->Awake();
        } catch (const std::exception& e) {
          Log::Error(raw->type().name() + ".Awake failed: " + e.what());
        }
      }
    }
    // Tested again because Awake may have disabled or destroyed the component, or deactivated the
    // object.
    if (raw->enabled_ && !raw->destroyed_ && activeInHierarchy_) raw->enterEnabledState();
  }
}

Component* GameObject::AddComponent(const ComponentType& type) {
  Component* c = type.create();
  if (!c) return nullptr;
  attach(std::unique_ptr<Component>(c));
  return c;
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  // A root has no parent to ask, so being in a scene stands in for an active parent.
  bool parentActive = parent_ ? parent_->activeInHierarchy_ : (scene_ != nullptr);
  updateActiveInHierarchy(parentActive);
}

void GameObject::collectActivityChange(bool parentActive, std::vector<Ref<GameObject>>& changed) {
  bool now = parentActive && activeSelf_ && !prototype_ && scene_ != nullptr;
  // Stopping here is enough for the subtree, since children depend on this object only through
  // `now`. When a parent turns on, a child with activeSelf_ false stays off and its descendants
  // are not visited.
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  touchHierarchy();
  changed.emplace_back(this);
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->collectActivityChange(now, changed);
}

void GameObject::updateActiveInHierarchy(bool parentActive) {
  // The whole subtree takes its new state first, so a component's Awake or
  // OnEnable sees its children already active (or, going down, inactive).
  std::vector<Ref<GameObject>> changed;
  collectActivityChange(parentActive, changed);
  if (changed.empty()) return;
  if (activeInHierarchy_) {
    // The list holds parents before children, and deactivation walks it backwards: A with children
    // B and C goes on as A, B, C and off as C, B, A. Refs and the repeated activity test cover
    // hooks that destroy or toggle objects still waiting in the list.
    for (auto& r : changed)
      if (GameObject* g = r.get(); g && g->activeInHierarchy_) g->activateComponents();
  } else {
    for (auto it = changed.rbegin(); it != changed.rend(); ++it)
      if (GameObject* g = it->get(); g && !g->activeInHierarchy_) g->deactivateComponents();
  }
}

void GameObject::activateComponents() {
  // Awake then OnEnable per component, in order; a hook may add components.
  for (size_t i = 0; i < components_.size() && activeInHierarchy_; ++i) {
    // Fetched by index on each pass, as a hook that adds a component may reallocate the vector.
    // One added that way was already woken by attach, and awoken_ prevents a second Awake.
    Component* c = components_[i].get();
    if (c->destroyed_) continue;
    if (!c->awoken_) {
      c->awoken_ = true;
      if (c->type().has(HookAwake)) {
        try {
          c->Awake();
        } catch (const std::exception& e) {
          Log::Error(c->type().name() + ".Awake failed: " + e.what());
        }
      }
    }
    if (c->enabled_ && !c->destroyed_ && activeInHierarchy_) c->enterEnabledState();
  }
}

void GameObject::deactivateComponents() {
  for (size_t i = 0; i < components_.size(); ++i) components_[i]->leaveEnabledState();
}

// Children finish before their parent's components. OnDestroy is limited to components that were
// awoken, so an object that was never active gets none. Nothing is freed here.
void GameObject::runDestroyHooks() {
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->runDestroyHooks();
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    c->leaveEnabledState();
    if (!c->destroyed_ && c->awoken_ && c->type().has(HookOnDestroy)) {
      // Marked before the call so that a repeated run cannot call OnDestroy twice.
      c->destroyed_ = true;
      try {
        c->OnDestroy();
      } catch (const std::exception& e) {
        Log::Error(c->type().name() + ".OnDestroy failed: " + e.what());
      }
    }
    c->destroyed_ = true;
  }
  // Cleared directly, since the components have already left their enabled state above; an active
  // object still reads as active during its own OnDestroy.
  activeInHierarchy_ = false;
  touchHierarchy();
}

void GameObject::setSceneRecursive(Scene* s) {
  scene_ = s;
  for (auto& c : children_) c->setSceneRecursive(s);
}

void GameObject::forEachDescendant(const std::function<void(GameObject&)>& fn) {
  fn(*this);
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->forEachDescendant(fn);
}

// Hands ownership to the caller, and dropping the result destroys the child. The child's parent_
// and scene_ are left for the caller to update. Null when `c` is not a direct child.
std::unique_ptr<GameObject> GameObject::detachChild(GameObject* c) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& u) { return u.get() == c; });
  if (it == children_.end()) return nullptr;
  std::unique_ptr<GameObject> out = std::move(*it);
  children_.erase(it);
  touchHierarchy();
  return out;
}

void GameObject::removeDeadComponents() {
  if (std::erase_if(components_, [](const auto& c) { return c->destroyed_; }) > 0) touchHierarchy();
}

// Takes one path part per level: "a/b" looks for "a" here, then "b" from offset 2. The first match
// at a level is final, with no return to a sibling of the same name. An empty path looks for a
// child with an empty name, not this object.
GameObject* GameObject::FindChild(std::string_view path) const {
  const GameObject* cur = this;
  size_t start = 0;
  while (cur && start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    const GameObject* next = nullptr;
    for (const auto& c : cur->children_)
      if (c->name_ == part && !c->destroyPending_) {
        next = c.get();
        break;
      }
    // Falls back to children marked for destruction, so a live child of the same name wins over
    // one on its way out.
    if (!next)
      for (const auto& c : cur->children_)
        if (c->name_ == part) {
          next = c.get();
          break;
        }
    cur = next;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return const_cast<GameObject*>(cur);
}

// Starts with the root's own name, while FindChild is relative: "Root/a/b" is found from the root
// as "a/b".
std::string GameObject::path() const {
  std::string p = name_;
  for (const GameObject* g = parent_; g; g = g->parent_) p = g->name_ + "/" + p;
  return p;
}

namespace {
// An inactive object ends the search of its whole subtree, which loses nothing because its
// descendants are inactive too.
GameObject* FindIn(GameObject& g, const std::function<bool(GameObject&)>& pred) {
  if (!g.activeInHierarchy()) return nullptr;
  if (pred(g)) return &g;
  for (size_t i = 0; i < g.childCount(); ++i)
    if (GameObject* r = FindIn(g.child(i), pred)) return r;
  return nullptr;
}
}  // namespace

GameObject* GameObject::Find(const std::string& name) {
  GameObject* found = nullptr;
  SceneManager::ForEachRoot([&](GameObject& root) {
    // Later roots are still visited after a hit; the test on `found` keeps the first one.
    if (!found) found = FindIn(root, [&](GameObject& g) { return g.name() == name && !g.destroyPending(); });
  });
  return found;
}

GameObject* GameObject::FindWithTag(const std::string& tag) {
  GameObject* found = nullptr;
  SceneManager::ForEachRoot([&](GameObject& root) {
    if (!found) found = FindIn(root, [&](GameObject& g) { return g.tag() == tag && !g.destroyPending(); });
  });
  return found;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(const std::string& tag) {
  std::vector<GameObject*> out;
  SceneManager::ForEachRoot([&](GameObject& root) {
    // The predicate returns false even on a match, which turns the search into a full walk of the
    // active objects.
    FindIn(root, [&](GameObject& g) {
      if (g.tag() == tag && !g.destroyPending()) out.push_back(&g);
      return false;
    });
  });
  return out;
}

void GameObject::DontDestroyOnLoad(GameObject* object) {
  if (!object) return;
  // Any object of a tree may be passed; the whole tree moves with its root.
  GameObject* root = &object->transform().root()->gameObject();
  Scene& kept = Runtime::Get().keptScene();
  if (root->scene_ == &kept || !root->scene_) return;
  std::unique_ptr<GameObject> owned = root->scene_->detachRoot(root);
  if (!owned) return;
  // Only the scene pointers change; activity is not recomputed here.
  root->setSceneRecursive(&kept);
  kept.adoptRoot(std::move(owned));
}

// ---- Instantiate ----

GameObject* Instantiate(const GameObject& original, GameObject* parent) {
  // With a parent the copy keeps the original's local pose under it;
  // without one it takes the original's world pose.
  if (parent) return SceneIO::Clone(original, parent, std::nullopt);
  return SceneIO::Clone(original, nullptr,
                        std::make_pair(original.transform().position(), original.transform().rotation()));
}

// Passes the given pose with or without a parent, whereas the overload above passes none when
// there is a parent.
GameObject* Instantiate(const GameObject& original, Vec3 position, Quat rotation, GameObject* parent) {
  return SceneIO::Clone(original, parent, std::make_pair(position, rotation));
}

}  // namespace engine
