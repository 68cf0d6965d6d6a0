#include "core/Intro.h"

#include <algorithm>

#include "core/GameManager.h"
#include "core/GameServices.h"
#include "core/SceneLoader.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

using namespace engine;

namespace cragway {

namespace {

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

float OperationProgress(const std::shared_ptr<SceneLoadOperation>& op) {
  if (!op) return 0;
  return op->isDone() ? 1.0f : Clamp01(op->progress());
}

}  // namespace

void Intro::RequestStart(StartRequest request) { request_ = std::move(request); }

void Intro::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("authTimeout", authTimeout);
  f.field("serverTimeout", serverTimeout);
  f.field("serverManager", serverManager);
  f.field("audioManager", audioManager);
  f.field("loadingSceneName", loadingSceneName);
  f.field("mainSceneName", mainSceneName);
  f.field("sleep", sleep);
  f.field("animator", animator);
  f.field("progressBarTransform", progressBarTransform);
}

void Intro::Awake() {
  Application::setTargetFrameRate(kTargetFrameRate);
  GameObject::DontDestroyOnLoad(&transform().root()->gameObject());
  if (RectTransform* bar = progressBarTransform.get()) {
    UiRect r = bar->rect();
    progressBarHeight = r.height;
    progressBarMinWidth = r.height;
    progressBarWidthDelta = r.width - r.height;
  }
  if (Animator* a = animator.get()) {
    Ref<Intro> self(this);
    a->onAnimationEvent.AddListener([self](const std::string& function, int) {
      if (self && function == kExitEvent) self->OnAnimationExit();
    });
  }
  StartCoroutine(Load());
}

Routine Intro::Load() {
  // 1. The online client, from its template. Background loading has no
  //    priority to lower here: scenes load on the main thread.
  // ---- online client (its subsystem provides the template; without one
  //      the client's steps below are skipped and it counts as initialised) ----
  if (const Prefab* p = serverManager.get()) {
    if (GameObject* made = Instantiate(*p)) {
      serverObject_.reset(made);
      for (size_t i = 0; i < made->componentCount() && !server_; ++i)
        server_ = dynamic_cast<IServerStartup*>(&made->componentAt(i));
      if (!server_) Log::Error("The online client template '" + p->name() + "' has no start-up interface");
    }
  }

  // 2. The game manager's first use loads the catalog and the profile; a
  //    new player gets a bounded wait for the games-service sign-in.
  newProfile_ = GameManager::newProfile();
  if (newProfile_) {
    while (!GameManager::ready() && authProgress < authTimeout) {
      co_await NextFrame{};
      authProgress += Time::deltaTime();
    }
  }

  // 3. The online start request; the audio manager's template.
  if (server_ && serverObject_) server_->SendStart();
  if (audioManager.get()) GameServices::audio().UseTemplate(audioManager);

  // 4. The loading scene (it carries the scene loader), then advertising.
  loadingOperation_ = SceneManager::LoadSceneAsync(loadingSceneName, LoadSceneMode::Additive);
  co_await loadingOperation_;
  if (loadingOperation_->failed()) {
    // Without it no scene change can happen: the run cannot go on.
    Log::Error("The loading scene '" + loadingSceneName + "' could not be loaded; the game ends");
    Application::Quit(1);
    co_return;
  }
  if (startAdvertising) startAdvertising();

  // 5. A bounded wait for the online client.
  while (!ServerInitialized() && serverProgress < serverTimeout) {
    co_await NextFrame{};
    serverProgress += Time::unscaledDeltaTime();
  }

  // 6-7. The first real scene, replacing the others.
  std::string first = ChooseFirstScene();
  firstSceneOperation_ = SceneManager::LoadSceneAsync(first, LoadSceneMode::Single);
  co_await firstSceneOperation_;
  if (firstSceneOperation_->failed()) {
    // There is no scene to go back to: the run ends (the ride report, when
    // one waits for a ride, hears of it first).
    SceneLoader::ReportFailedLevel(first);
    co_return;
  } else if (Scene* s = SceneManager::GetSceneByName(first)) {
    SceneManager::SetActiveScene(s);
  }

  // 8. A short pause, then the exit animation.
  co_await WaitForSeconds{sleep};
  Animator* a = animator.get();
  if (a && a->isActiveAndEnabled()) {
    a->SetBool(kDoneParameter, true);
  } else {
    OnAnimationExit();
  }
}

std::string Intro::ChooseFirstScene() {
  if (!request_.level.empty() || !request_.vehicle.empty() || std::exchange(rideRequested_, false)) {
    StartRequest request = std::exchange(request_, {});
    const GameSettings& settings = GameManager::settings();
    if (!request.vehicle.empty()) {
      GameManager::SelectVehicle(PrefabRef{"Vehicles/" + request.vehicle});
    } else if (!GameManager::vehiclePrefab()) {
      GameManager::SelectVehicle(settings.freeVehicle);
    }
    const Level* level = nullptr;
    for (const Level& l : settings.levels)
      if (l.identifier == request.level) level = &l;
    if (!level) level = GameManager::FirstLevelCompleted() ? GameManager::nextLevel() : nullptr;
    if (!level && !settings.levels.empty() && settings.levels.front().playable()) level = &settings.levels.front();
    if (level) GameManager::SelectLevel(*level);
    return GameManager::StartGame();
  }
  if (GameManager::FirstLevelCompleted()) return mainSceneName;
  return GameManager::StartNewGame();
}

bool Intro::ServerInitialized() const { return !server_ || !serverObject_ || server_->Initialized(); }

float Intro::SignInProgress() const {
  if (!newProfile_ || GameManager::ready()) return 1;
  return authTimeout > 0 ? Clamp01(authProgress / authTimeout) : 1.0f;
}

float Intro::ServerProgress() const {
  if (ServerInitialized()) return 1;
  return serverTimeout > 0 ? Clamp01(serverProgress / serverTimeout) : 1.0f;
}

float Intro::LoadingSceneProgress() const { return OperationProgress(loadingOperation_); }
float Intro::FirstSceneProgress() const { return OperationProgress(firstSceneOperation_); }

float Intro::Progress() const {
  return (SignInProgress() + ServerProgress() + LoadingSceneProgress() + FirstSceneProgress()) * 0.25f;
}

void Intro::Update() { UpdateProgressBar(); }

void Intro::UpdateProgressBar() {
  RectTransform* bar = progressBarTransform.get();
  if (!bar) return;
  bar->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal,
                                 progressBarMinWidth + Progress() * progressBarWidthDelta);
}

void Intro::OnAnimationExit() { Object::Destroy(&transform().root()->gameObject()); }

ENGINE_REGISTER_COMPONENT(Intro)

}  // namespace cragway
