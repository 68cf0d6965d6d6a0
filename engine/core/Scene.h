// Scenes and their loading. A scene is a JSON file under assets/scenes (or a
// scene registered in code) holding a list of root objects.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Reflection.h"
#include "engine/core/Routine.h"

namespace engine {

class GameObject;

enum class LoadSceneMode { Single, Additive };

class Scene {
 public:
  explicit Scene(std::string name);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  bool isLoaded() const { return loaded_; }
  size_t rootCount() const { return roots_.size(); }
  GameObject& root(size_t i) const { return *roots_[i]; }
  std::vector<GameObject*> GetRootGameObjects() const;
  // Moves with every change to the shape of this scene's object tree (see
  // GameObject::hierarchyVersion, which moves with the changes of all scenes).
  uint64_t hierarchyVersion() const { return hierarchyVersion_; }

  // Whether the scene came in whole: false once an object of its file failed
  // to build, or a part of it reported that it could not be set up (a
  // terrain piece without a usable surface, say). Such a scene must not be
  // played as if it were complete.
  bool loadedWhole() const { return loadErrors_ == 0; }
  int loadErrors() const { return loadErrors_; }
  void ReportLoadError() { ++loadErrors_; }

 private:
  friend class SceneManager;
  friend class GameObject;
  friend class Transform;
  friend class Runtime;
  friend class SceneIO;

  int rootIndexOf(const GameObject* g) const;
  std::unique_ptr<GameObject> detachRoot(GameObject* g);
  void adoptRoot(std::unique_ptr<GameObject> g);

  void touchHierarchy();

  std::string name_;
  uint64_t hierarchyVersion_ = 0;
  bool loaded_ = true;
  int loadErrors_ = 0;
  std::vector<std::unique_ptr<GameObject>> roots_;
};

// Progress of an asynchronous scene load. Parsing happens at the end of the
// frame after the request, activation at the end of the next one (unless
// allowSceneActivation is false, then it waits at progress 0.9).
class SceneLoadOperation final : public AsyncOperation {
 public:
  bool isDone() const override { return done_; }
  float progress() const override { return progress_; }
  bool allowSceneActivation = true;
  // The scene could not be read, or not every object of it could be built
  // (the scene is then loaded, but not whole).
  bool failed() const { return failed_; }
  const std::string& sceneName() const { return name_; }

 private:
  friend class SceneManager;
  friend class Runtime;
  std::string name_;
  LoadSceneMode mode_ = LoadSceneMode::Single;
  std::shared_ptr<const Json> data_;
  bool immediate_ = false;  // LoadScene: read and activate in one step
  bool done_ = false;
  bool failed_ = false;
  float progress_ = 0;
  uint64_t requestFrame_ = 0;
};

class SceneManager {
 public:
  // Loads at the end of the current frame (a replacing load destroys every
  // object not kept across loads).
  static void LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
  static std::shared_ptr<SceneLoadOperation> LoadSceneAsync(const std::string& name,
                                                            LoadSceneMode mode = LoadSceneMode::Single);
  // Unloads at the end of the frame.
  static void UnloadScene(const std::string& name);
  // Loads a scene synchronously, now. For tools and tests outside the frame loop.
  static Scene* LoadSceneNow(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);

  static Scene* GetActiveScene();
  static bool SetActiveScene(Scene* scene);
  static Scene* GetSceneByName(const std::string& name);
  static size_t sceneCount();
  static Scene* GetSceneAt(size_t index);
  static bool Exists(const std::string& name);

  // Scenes built in code (tests, tools); take precedence over files.
  static void RegisterScene(const std::string& name, Json data);
  static void UnregisterScene(const std::string& name);

  using LoadedListener = std::function<void(Scene&, LoadSceneMode)>;
  static int AddSceneLoadedListener(LoadedListener fn);
  static void RemoveSceneLoadedListener(int id);

  // Every root of every loaded scene, the kept-objects scene included.
  static void ForEachRoot(const std::function<void(GameObject&)>& fn);

 private:
  friend class Runtime;
  static std::shared_ptr<const Json> Read(const std::string& name);
  static Scene* Activate(const std::string& name, const Json& data, LoadSceneMode mode);
};

}  // namespace engine
