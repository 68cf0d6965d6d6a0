#pragma once

// The start-up screen, the game's first scene. It brings the long-lived
// services up in a fixed order (online client, game manager, the online
// start request, audio template, the loading scene with the scene loader,
// advertising), waits a bounded time for the sign-in of a new player and for
// the online client, opens the first real scene behind its progress bar —
// the menu "Main" for a player whose first level is completed, otherwise the
// first level with the free vehicle — and then removes itself.

#include <functional>
#include <memory>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Reflection.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneIO.h"
#include "engine/ui/RectTransform.h"

namespace cragway {

// What start-up needs of the online client; the client's component on the
// `serverManager` template implements it.
class IServerStartup {
 public:
  virtual ~IServerStartup() = default;
  // Sends the start request to the service.
  virtual void SendStart() = 0;
  // The start exchange is over (answered or failed).
  virtual bool Initialized() const = 0;
};

class Intro final : public engine::Component {
  ENGINE_COMPONENT(Intro)

  static constexpr const char* kDoneParameter = "Done";
  static constexpr const char* kExitEvent = "OnAnimationExit";
  static constexpr int kTargetFrameRate = 60;
  // Starts the advertising service once the loading scene is up; set by the
  // advertising library's registration (empty: no advertising).
  static inline std::function<void()> startAdvertising;

  // ---- authored ----
  float authTimeout = 5;    // seconds of game time
  float serverTimeout = 5;  // seconds of real time
  engine::PrefabRef serverManager;
  engine::PrefabRef audioManager;  // handed to the audio service (GameServices::audio)
  std::string loadingSceneName = "Loading";
  std::string mainSceneName = "Main";
  float sleep = 0.5f;
  engine::Ref<engine::Animator> animator;
  engine::Ref<engine::RectTransform> progressBarTransform;

  // ---- state ----
  float authProgress = 0;
  float serverProgress = 0;
  float progressBarHeight = 0, progressBarMinWidth = 0, progressBarWidthDelta = 0;

  // A level (and vehicle) to start once the services are up instead of the
  // usual first scene: the command line's choice. Identifiers must already
  // be checked against the catalog. Empty texts: the usual choice.
  struct StartRequest {
    std::string level;
    std::string vehicle;
  };
  // Asks this start-up screen for that start. It chooses the first scene
  // only after its loading scene has loaded (at the end of a frame), so
  // asking right after the "Intro" scene was loaded is in time.
  void RequestStart(StartRequest request);
  // Asks for a ride at start-up even without a level named: the player's
  // next one (any level and vehicle asked for are kept).
  void RequestRide() { rideRequested_ = true; }

  // The four parts of the progress bar, 0..1 each.
  float SignInProgress() const;
  float ServerProgress() const;
  float LoadingSceneProgress() const;
  float FirstSceneProgress() const;
  // Sum of the four parts weighted a quarter each.
  float Progress() const;

  // The scene the run starts in (chooses and starts a game when needed).
  std::string ChooseFirstScene();

  // The end of the start-up animation.
  void OnAnimationExit();

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void Update() override;

 private:
  engine::Routine Load();
  bool ServerInitialized() const;
  void UpdateProgressBar();

  IServerStartup* server_ = nullptr;  // lives on serverObject_
  engine::Ref<engine::GameObject> serverObject_;
  bool newProfile_ = false;
  std::shared_ptr<engine::SceneLoadOperation> loadingOperation_;
  std::shared_ptr<engine::SceneLoadOperation> firstSceneOperation_;
  StartRequest request_;
  bool rideRequested_ = false;
};

}  // namespace cragway
