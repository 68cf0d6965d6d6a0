#pragma once

// One ride of a level. The level scene holds one LevelManager; its first
// child marks the finish line. At set-up it places the selected vehicle at
// the start, spawns the coins and (on its first frame) loads the in-level
// interface "GameUI". The first pedal press starts the clock; every physics
// step the distance reached is measured in metres (1.5 per world unit); the
// ride ends three seconds of game time after the finish or a crash, or when
// the player gives up, and is then saved through the game manager and shown
// by the interface. Restarting reloads the level scene.
//
// The pedals reach the ride through the one PedalInput of the ride (keys,
// on-screen pedals and the built-in driver feed it; only this reads it).
// The interface sees the ride through ride() and acts on it only through
// the named operations below (Pause, Resume, Refuel, GameOver, Restart,
// Menu).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/GameManager.h"
#include "core/PlayerData.h"
#include "core/SceneLoader.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"
#include "engine/core/SceneIO.h"
#include "ghosts/GhostMetadata.h"
#include "ghosts/GhostVehicle.h"
#include "level/PedalInput.h"
#include "level/RideState.h"
#include "vehicles/CarScript.h"

namespace cragway {

class UIScript;
class CoinSpawner;
class CameraScript;
class BalloonSystem;
class FuelCanScript;
class Checkpoint;

class LevelManager final : public engine::Component {
  ENGINE_COMPONENT(LevelManager)

  static constexpr float metersPerUnit = 1.5f;
  static constexpr float kEndDelay = 3;            // seconds of game time from finish or crash to the end
  static constexpr float kRefuelTimePenalty = 2;   // seconds added by a paid refuel
  static constexpr float kMinFuelWhenDisabled = 0.3f;
  static constexpr const char* kInterfaceScene = "GameUI";
  static constexpr const char* kMenuScene = "Main";
  static constexpr const char* kInterfaceTag = "EventSystem";

  // ---- authored ----
  engine::Vec3 startPosition;
  engine::Vec3 testPosition{2, 0, 0};
  engine::Vec2 gravity{0, -9.81f};
  engine::Color particleColor = engine::Color::White();
  bool showInstructions = false;
  engine::Ref<CoinSpawner> coinSpawner;
  int32_t targetCoinValue = 0;
  engine::Ref<engine::GameObject> camera;
  std::shared_ptr<engine::AudioClip> themeClip, coinAudioClip, fuelCanAudioClip, fuelWarningClip;
  engine::Ref<engine::AudioSource> sfxAudioSource, engineAudioSource, engineHighAudioSource;
  engine::Ref<engine::GameObject> unlockLevelMark;
  engine::PrefabRef testCarPrefab;
  std::array<int32_t, 4> testUpgradeLevels{1, 1, 1, 1};

  float length = 0;  // whole metres from start to finish, set at set-up

  // ---- ride state ----
  bool go = false, stop = false;  // the pedals as read this frame
  float meters = 0;
  int32_t coins = 0;
  bool finished = false;
  bool completed = false;
  bool fuelDisabled = false;
  float racingTime = 0;
  float timeout = 0;
  float engineAudioPitch = 1;
  bool picture = false;
  std::string endReason;  // why the ride ended, once it has
  PlayerData::Score::Improvement improvement = PlayerData::Score::Improvement::None;

  engine::Ref<UIScript> ui;
  engine::Ref<engine::GameObject> car;
  engine::Ref<CarScript> carScript;
  engine::Ref<engine::Transform> playerTransform;
  engine::Ref<CameraScript> cameraScript;  // the level camera's, when the level has one
  engine::Ref<BalloonSystem> balloonSystem;        // the finish celebration, when the finish has one
  engine::Ref<SceneLoader> sceneLoader;
  engine::Vec3 endPosition;

  bool paused() const { return ride_.paused; }
  bool playing() const { return ride_.playing; }
  bool racing() const { return ride_.racing; }

  // The ride as the interface shows it.
  const RideState& ride() const { return ride_; }
  // The pedals of this ride, for every driver to work.
  PedalInput& pedalInput() { return pedals_; }
  // Hands the ride to the interface `interface` (null: none); the level
  // manager does this itself once "GameUI" has loaded.
  void SetInterface(UIScript* interface);

  void Pause();
  void Resume();
  // Leaves for the menu, which opens at `target`.
  void Menu(MenuTarget target);
  // Plays the level again; with `save` the abandoned ride is saved first (reason "user").
  void Restart(bool save);
  // Ends the ride now: saves it and hands the result to the interface.
  void GameOver();
  // A full tank; a paid refuel costs 2 seconds of ride time.
  void Refuel(bool paid);

  void OnFuelCanCollected(FuelCanScript& can);
  void OnCheckpointCollected(Checkpoint& checkpoint);
  void OnCoinCollected(int32_t value);
  void PlaySfxClip(const std::shared_ptr<engine::AudioClip>& clip, float volume);
  void PlayFuelWarning();

  // (x − start x) × 1.5.
  float PositionInMeters(float x) const { return (x - startPosition.x) * metersPerUnit; }
  // floor((end x − start x) × 1.5).
  int32_t Length() const;
  // The finish line: the first child's position (the own position without children).
  engine::Vec3 EndPosition() const;

  // Saves the ride with `reason`; returns what it improved.
  PlayerData::Score::Improvement Save(const std::string& reason);
  // The reason GameOver gives right now.
  std::string EndReason() const;
  // Asks the interface for the picture of the ride (once).
  void TakePicture();

  // Whether the level came in whole (its scene and the interface). A level
  // that did not never starts a ride and never records a score; the scene
  // loader takes the player back.
  bool levelWhole() const;

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void Update() override;

 private:
  void SetUp();
  void CreateVehicle();
  engine::Routine LoadUI();
  engine::Routine EndOfFrame();
  bool RideStopped() const;
  void UpdateEngineSound();
  // Brings ride() up to date with the ride.
  void Publish();

  // ---- ghost recorder, ghost player and ghost storage (LevelManagerGhosts.cpp) ----
  void SetUpGhost();
  void SetGhostRecording(bool on);
  void StartGhostPlayer();
  void FreezeGhostRecorder(float seconds);
  float GhostProgress() const;  // -1 without a ghost
  void UpdateGhostOpacity();
  GhostBytesSource GhostTrackBytes() const;
  void StoreGhost(const Guid& ride, const PlayerData::Score& score);
  bool HasGhostMetadata() const;

 public:
  engine::Ref<GhostVehicleRecorder> ghostRecorder;
  engine::Ref<GhostVehiclePlayer> ghostPlayer;
  std::optional<GhostMetadata> ghostMetadata;  // for the versus panel

 private:
  RideState ride_;  // paused, playing and racing are kept here alone
  PedalInput pedals_;
  bool set_ = false;
  bool broken_ = false;  // found not whole: no ride, no score
  void LevelBroken();
};

}  // namespace cragway
