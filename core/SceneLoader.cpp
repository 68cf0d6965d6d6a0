#include "core/SceneLoader.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"

using namespace engine;

namespace cragway {

SceneLoader::FailureState& SceneLoader::Failures() {
  static engine::ServiceSlot<FailureState> slot(
      []() -> engine::ServiceHandle<FailureState> { return std::make_shared<FailureState>(); });
  return slot.get();
}

void SceneLoader::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("canvas", canvas);
  f.field("animator", animator);
}

void SceneLoader::Awake() {
  GameObject::DontDestroyOnLoad(&transform().root()->gameObject());
  if (Animator* a = animator.get(); a && !listening_) {
    Ref<SceneLoader> self(this);
    a->onAnimationEvent.AddListener([self](const std::string& function, int) {
      if (self && function == kExitEvent) self->OnAnimationExit();
    });
    listening_ = true;
  }
}

void SceneLoader::LoadScene(const std::string& scene) {
  // A load is under way until its scene is in; the routine's last step
  // (making it active) may still be pending in that frame.
  if (loading_ && !(operation_ && operation_->isDone())) {
    Log::Info("Scene load of '" + scene + "' ignored: another load is under way");
    return;
  }
  loading_ = true;
  operation_.reset();
  if (!returning_) Failures().pending.clear();  // a failure is shown where the player went back to, not later
  StartCoroutine(LoadSceneRoutine(scene, ++loadNumber_));
}

Routine SceneLoader::LoadSceneRoutine(std::string scene, uint64_t number) {
  if (GameObject* cover = canvas.get()) cover->SetActive(true);
  co_await WaitForSecondsRealtime{kCoverSeconds};
  // Where the player comes from: the active scene as the load starts.
  const Scene* active = SceneManager::GetActiveScene();
  const std::string from = active ? active->name() : std::string();
  // Background loading has no priority to lower here: scenes load on the main thread.
  auto op = SceneManager::LoadSceneAsync(scene, LoadSceneMode::Single);
  operation_ = op;
  co_await op;
  if (number != loadNumber_) co_return;  // a newer load has taken over
  if (from != scene) previous_ = from;  // a restart in place keeps the way back
  current_ = scene;
  if (Scene* loaded = SceneManager::GetSceneByName(scene)) SceneManager::SetActiveScene(loaded);
  loading_ = false;
  if (op->failed()) {
    LoadFailed(scene);
  } else {
    returning_ = false;
  }
}

void SceneLoader::LoadFailed(const std::string& scene) {
  Log::Error("The scene '" + scene + "' could not be loaded whole");
  Failures().pending = scene;
  if (Failures().listener) Failures().listener(scene);
  if (Application::quitRequested()) return;
  // Back where the player came from; from a level that failed when restarted in place, to the menu.
  const std::string back = previous_ == scene ? std::string(kMenuScene) : previous_;
  if (returning_ || back.empty() || back == scene || !SceneManager::Exists(back)) {
    // The first scene of the run, or the way back failed too.
    Log::Error("There is no scene to go back to; the game ends");
    Application::Quit(1);
    return;
  }
  returning_ = true;
  loading_ = false;
  LoadScene(back);
}

void SceneLoader::ReportFailedLevel(const std::string& scene) {
  SceneLoader* loader = Find();
  if (!loader) {
    Log::Error("The scene '" + scene + "' could not be loaded whole");
    Failures().pending = scene;
    if (Failures().listener) Failures().listener(scene);
    if (!Application::quitRequested()) Application::Quit(1);
    return;
  }
  // A level the loader did not bring in is the run's first scene: there is no way back.
  if (loader->current_ != scene) loader->previous_.clear();
  loader->LoadFailed(scene);
}

void SceneLoader::Hide() {
  if (Animator* a = animator.get(); a && a->isActiveAndEnabled()) {
    a->SetBool(kLoadedParameter, true);
    return;
  }
  if (GameObject* cover = canvas.get()) cover->SetActive(false);
}

void SceneLoader::OnAnimationExit() {
  if (GameObject* cover = canvas.get()) cover->SetActive(false);
  if (Animator* a = animator.get()) a->SetBool(kLoadedParameter, false);
}

SceneLoader* SceneLoader::Find() { return GameObject::FindObjectOfType<SceneLoader>(true); }

void SceneLoader::Load(const std::string& scene) {
  if (SceneLoader* loader = Find()) {
    loader->LoadScene(scene);
  } else {
    SceneManager::LoadScene(scene, LoadSceneMode::Single);
  }
}

ENGINE_REGISTER_COMPONENT(SceneLoader)

}  // namespace cragway
