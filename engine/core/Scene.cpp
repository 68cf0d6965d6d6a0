/*
 * Keeps each scene's owned root objects and turns scene names into live scenes. A name resolves to
 * JSON, either registered in code or read from a file, and Activate builds the objects from it,
 * picks the active scene and tells the listeners. LoadScene, LoadSceneAsync and UnloadScene just
 * queue work on the Runtime, which owns the scene list; LoadSceneNow reads and activates during
 * the call. Registered data and listeners live in one registry shared by the whole process.
 */
#include "engine/core/Scene.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "engine/core/Application.h"
#include "engine/core/AssetFiles.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Time.h"

namespace engine {

Scene::Scene(std::string name) : name_(std::move(name)) {}
Scene::~Scene() = default;

std::vector<GameObject*> Scene::GetRootGameObjects() const {
  std::vector<GameObject*> out;
  out.reserve(roots_.size());
  for (const auto& r : roots_) out.push_back(r.get());
  return out;
}

int Scene::rootIndexOf(const GameObject* g) const {
  for (size_t i = 0; i < roots_.size(); ++i)
    if (roots_[i].get() == g) return static_cast<int>(i);
  return -1;
}

void Scene::touchHierarchy() {
  ++hierarchyVersion_;
  GameObject::TouchHierarchy();
}

// Hands ownership to the caller and keeps the order of the remaining roots. For an object that is
// not a root here it returns null and leaves the version counters alone.
std::unique_ptr<GameObject> Scene::detachRoot(GameObject* g) {
  auto it = std::find_if(roots_.begin(), roots_.end(), [&](const auto& u) { return u.get() == g; });
  if (it == roots_.end()) return nullptr;
  std::unique_ptr<GameObject> out = std::move(*it);
  roots_.erase(it);
  touchHierarchy();
  return out;
}

void Scene::adoptRoot(std::unique_ptr<GameObject> g) {
  g->parent_ = nullptr;
  g->setSceneRecursive(this);
  roots_.push_back(std::move(g));
  touchHierarchy();
}

// ---- SceneManager ----

namespace {
struct SceneRegistry {
  std::map<std::string, std::shared_ptr<const Json>> registered;
  std::map<int, SceneManager::LoadedListener> listeners;
  int nextListener = 1;
};
SceneRegistry& Registry() {
  static SceneRegistry r;
  return r;
}

// Letters, digits, underscore, hyphen and space are accepted, so a name cannot hold a dot or a
// slash and lead out of the scenes folder.
bool ValidSceneName(const std::string& name) {
  if (name.empty() || name.size() > 100) return false;
  for (char ch : name)
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-' || ch == ' ')) return false;
  return true;
}

std::string SceneFile(const std::string& name) { return Application::AssetPath("scenes/" + name + ".json"); }

// Reads the scene's data; null (logged) when missing or unreadable.
std::shared_ptr<const Json> ReadScene(const std::string& name) {
  // Comes before the name check, so a registered scene may have a name that would be refused as a
  // file name.
  auto& r = Registry();
  if (auto it = r.registered.find(name); it != r.registered.end()) return it->second;
  if (!ValidSceneName(name)) {
    Log::Error("Invalid scene name '" + name + "'");
    return nullptr;
  }
  std::optional<FileStamp> now;
  std::string file = AssetFiles::Resolve("scenes/" + name + ".json", now);
  try {
    // Parsed once while the file is unchanged; scene objects are built anew from it at each load.
    if (auto doc = AssetFiles::ReadJson(file, now)) return doc;
  } catch (const Json::exception& e) {
    Log::Error(file + ": " + e.what());
    return nullptr;
  } catch (const LoadError& e) {
    Log::Error(e.what());
    return nullptr;
  }
  Log::Error("Scene '" + name + "' not found (" + file + ")");
  return nullptr;
}

void NotifyLoaded(Scene& s, LoadSceneMode mode) {
  // Walking a copy also means that a listener added during this round is first called at the next
  // load, and one removed by another listener is still called this time.
  auto listeners = Registry().listeners;  // a listener may remove itself
  for (auto& [id, fn] : listeners) {
    try {
      fn(s, mode);
    } catch (const std::exception& e) {
      Log::Error(std::string("Scene loaded listener failed: ") + e.what());
    }
  }
}
}  // namespace

Scene* SceneManager::LoadSceneNow(const std::string& name, LoadSceneMode mode) {
  auto data = ReadScene(name);
  if (!data) return nullptr;
  return Activate(name, *data, mode);
}

std::shared_ptr<const Json> SceneManager::Read(const std::string& name) { return ReadScene(name); }

Scene* SceneManager::Activate(const std::string& name, const Json& data, LoadSceneMode mode) {
  Runtime& rt = Runtime::Get();
  if (mode == LoadSceneMode::Single) {
    // keptScene() may create the kept scene (as it always did when there
    // were scenes): not while walking the scene list.
    Scene* kept = rt.scenes().empty() ? nullptr : &rt.keptScene();
    std::vector<Scene*> old;
    for (auto& s : rt.scenes())
      if (s.get() != kept) old.push_back(s.get());
    for (Scene* s : old) rt.destroyScene(s);
  }
  Scene& scene = rt.createScene(name);
  // An additive load leaves the active scene as it is, unless there is none or it is the kept
  // scene; then the new scene takes over. This precedes BuildScene, so code run while building
  // sees the choice.
  if (mode == LoadSceneMode::Single || !rt.activeScene() || rt.activeScene() == &rt.keptScene())
    rt.setActiveScene(&scene);
  std::string file = Registry().registered.count(name) ? "scene " + name : SceneFile(name);
  scene.loadErrors_ = SceneIO::BuildScene(data, scene, file);
  if (mode == LoadSceneMode::Single) Time::levelLoadTime_ = Time::time_;
  NotifyLoaded(scene, mode);
  return &scene;
}

void SceneManager::LoadScene(const std::string& name, LoadSceneMode mode) {
  auto op = LoadSceneAsync(name, mode);
  // Setting the flag after queueing works because the queue shares this operation and the Runtime
  // takes it up at the end of the frame.
  op->immediate_ = true;
}

std::shared_ptr<SceneLoadOperation> SceneManager::LoadSceneAsync(const std::string& name, LoadSceneMode mode) {
  auto op = std::make_shared<SceneLoadOperation>();
  op->name_ = name;
  op->mode_ = mode;
  op->requestFrame_ = Time::frameCount();
  Runtime::Get().queueSceneLoad(op);
  return op;
}

void SceneManager::UnloadScene(const std::string& name) { Runtime::Get().queueSceneUnload(name); }

Scene* SceneManager::GetActiveScene() {
  Runtime& rt = Runtime::Get();
  if (!rt.activeScene()) rt.setActiveScene(&rt.createScene("Untitled"));
  return rt.activeScene();
}

bool SceneManager::SetActiveScene(Scene* scene) {
  Runtime& rt = Runtime::Get();
  for (auto& s : rt.scenes())
    if (s.get() == scene) {
      rt.setActiveScene(scene);
      return true;
    }
  return false;
}

Scene* SceneManager::GetSceneByName(const std::string& name) {
  for (auto& s : Runtime::Get().scenes())
    if (s->name() == name) return s.get();
  return nullptr;
}

size_t SceneManager::sceneCount() {
  size_t n = 0;
  Runtime& rt = Runtime::Get();
  for (auto& s : rt.scenes())
    if (s.get() != &rt.keptScene()) ++n;
  return n;
}

Scene* SceneManager::GetSceneAt(size_t index) {
  Runtime& rt = Runtime::Get();
  for (auto& s : rt.scenes()) {
    if (s.get() == &rt.keptScene()) continue;
    if (index-- == 0) return s.get();
  }
  return nullptr;
}

bool SceneManager::Exists(const std::string& name) {
  if (Registry().registered.count(name)) return true;
  if (!ValidSceneName(name)) return false;
  // With the error_code overload a file system error counts as false instead of throwing. Whether
  // the file parses is not checked.
  std::error_code ec;
  return std::filesystem::is_regular_file(SceneFile(name), ec);
}

void SceneManager::RegisterScene(const std::string& name, Json data) {
  // Replaces earlier data of the same name; a load that already holds the old document keeps it
  // alive through its shared_ptr.
  Registry().registered[name] = std::make_shared<const Json>(std::move(data));
}

void SceneManager::UnregisterScene(const std::string& name) { Registry().registered.erase(name); }

// Ids count up from 1 and are not reused, so removing an old id twice cannot hit a newer listener.
// The map is ordered by id, which makes listeners run in the order they were added.
int SceneManager::AddSceneLoadedListener(LoadedListener fn) {
  auto& r = Registry();
  int id = r.nextListener++;
  r.listeners[id] = std::move(fn);
  return id;
}

void SceneManager::RemoveSceneLoadedListener(int id) { Registry().listeners.erase(id); }

void SceneManager::ForEachRoot(const std::function<void(GameObject&)>& fn) {
  Runtime& rt = Runtime::Get();
  // Indices and sizes are read afresh at each step, so fn may append scenes or roots without
  // breaking the walk; those appended are visited too.
  for (size_t i = 0; i < rt.scenes().size(); ++i) {
    Scene& s = *rt.scenes()[i];
    for (size_t k = 0; k < s.rootCount(); ++k) fn(s.root(k));
  }
}

}  // namespace engine
