#include "core/SceneLoader.h"

#include "engine/core/Log.h"
#include "engine/core/Transform.h"

using namespace engine;

namespace cragway {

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
  StartCoroutine(LoadSceneRoutine(scene, ++loadNumber_));
}

Routine SceneLoader::LoadSceneRoutine(std::string scene, uint64_t number) {
  if (GameObject* cover = canvas.get()) cover->SetActive(true);
  co_await WaitForSecondsRealtime{kCoverSeconds};
  // Background loading has no priority to lower here: scenes load on the main thread.
  auto op = SceneManager::LoadSceneAsync(scene, LoadSceneMode::Single);
  operation_ = op;
  co_await op;
  if (number != loadNumber_) co_return;  // a newer load has taken over
  if (Scene* loaded = SceneManager::GetSceneByName(scene)) SceneManager::SetActiveScene(loaded);
  loading_ = false;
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
