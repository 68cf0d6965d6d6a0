#pragma once

// Every scene change after start-up: the loader shows its full-screen cover,
// loads the next scene behind it (replacing the others) and makes it the
// active scene. The cover stays until the new scene is ready and calls
// Hide; the cover's animator then plays its exit (boolean "loaded") and, at
// the exit's end event "OnAnimationExit", the cover is switched off.
//
// The loader lives on the loading scene's object and is kept for the whole run.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Scene.h"
#include "engine/core/Services.h"

namespace cragway {

class SceneLoader final : public engine::Component {
  ENGINE_COMPONENT(SceneLoader)

  static constexpr const char* kLoadedParameter = "loaded";
  static constexpr const char* kExitEvent = "OnAnimationExit";
  static constexpr float kCoverSeconds = 0.5f;  // real time the cover gets to appear

  engine::Ref<engine::GameObject> canvas;  // the cover
  engine::Ref<engine::Animator> animator;  // the cover's animation

  // Shows the cover and loads `scene`. A request while a load is under way
  // is ignored (the first one wins), so a repeated key press cannot load
  // the scene twice.
  void LoadScene(const std::string& scene);
  // Lets the cover animate away.
  void Hide();
  // The end of the cover's exit animation.
  void OnAnimationExit();

  bool loading() const { return loading_; }
  const std::shared_ptr<engine::SceneLoadOperation>& operation() const { return operation_; }

  // A scene that could not be loaded whole: it could not be read, an object
  // of it failed to build, or (reported by the level itself) a part it needs
  // could not be set up. The player goes back to the scene the load came
  // from (the menu when that is the failed scene itself), where the failure
  // waits in pendingFailure() to be shown. Without a scene to go back to
  // (the first scene of the run), the run ends with status 1. Listeners hear
  // of every failure first (the ride report ends the run there).
  void LoadFailed(const std::string& scene);
  // The level scene in play could not be set up whole.
  static void ReportFailedLevel(const std::string& scene);
  // The listener and the waiting failure last across scene loads and are
  // forgotten with the world (Runtime::Reset).
  using FailureListener = std::function<void(const std::string& scene)>;
  static void SetFailureListener(FailureListener listener) { Failures().listener = std::move(listener); }
  // The scene that last failed to load, once (empty when none).
  static std::string TakePendingFailure() { return std::exchange(Failures().pending, {}); }
  static const std::string& pendingFailure() { return Failures().pending; }
  static constexpr const char* kMenuScene = "Main";

  // The run's loader, or null before the loading scene is up.
  static SceneLoader* Find();
  // Through the run's loader when there is one, else straight away (a
  // scene opened directly, without start-up).
  static void Load(const std::string& scene);

  void Reflect(engine::Fields& f) override;
  void Awake() override;

 private:
  engine::Routine LoadSceneRoutine(std::string scene, uint64_t number);
  std::shared_ptr<engine::SceneLoadOperation> operation_;
  std::string current_;   // the scene the last load brought in
  std::string previous_;  // the scene that load came from
  struct FailureState {
    FailureListener listener;
    std::string pending;
  };
  static FailureState& Failures();
  bool returning_ = false;  // going back after a failed load
  bool loading_ = false;
  bool listening_ = false;
  uint64_t loadNumber_ = 0;
};

}  // namespace cragway
