/*
 * Runs a ride from scene load to saved result. Awake builds the ride, Start begins loading the
 * interface, FixedUpdate measures distance and detects the finish, and Update passes the pedals to
 * the vehicle and counts down to GameOver, which stops time and saves. Two flags in ride_ steer
 * this: playing holds from set-up until GameOver, racing from the first pedal press until the ride
 * stops. Publish copies the remaining values into ride_ for the interface. A level that did not
 * load whole is diverted to LevelBroken and saves no score.
 */
#include "level/LevelManager.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "core/GameServices.h"
#include "core/NewGuid.h"
#include "core/PlayerPrefsHelper.h"
#include "engine/audio/AudioFields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/storage/PlayerPrefs.h"
#include "level/BalloonSystem.h"
#include "services/AudioManager.h"
#include "level/CameraScript.h"
#include "level/Checkpoint.h"
#include "level/CoinSpawner.h"
#include "level/FuelCanScript.h"
#include "level/UIScript.h"

using namespace engine;

namespace cragway {
namespace {

float RandomVolume() {
  // The generator is static, so it is seeded once, on the first call, and later calls continue its
  // sequence.
  static std::minstd_rand rng{std::random_device{}()};
  return std::uniform_real_distribution<float>(0.5f, 1.0f)(rng);
}

}  // namespace

// Only authored values are listed. The ride state and the length are left out because they start
// from the header's defaults or are worked out in SetUp.
void LevelManager::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("startPosition", startPosition);
  f.field("testPosition", testPosition);
  f.field("gravity", gravity);
  f.field("particleColor", particleColor);
  f.field("showInstructions", showInstructions);
  f.field("coinSpawner", coinSpawner);
  f.field("targetCoinValue", targetCoinValue);
  f.field("camera", camera);
  f.field("themeClip", themeClip);
  f.field("coinAudioClip", coinAudioClip);
  f.field("fuelCanAudioClip", fuelCanAudioClip);
  f.field("fuelWarningClip", fuelWarningClip);
  f.field("sfxAudioSource", sfxAudioSource);
  f.field("engineAudioSource", engineAudioSource);
  f.field("engineHighAudioSource", engineHighAudioSource);
  f.field("unlockLevelMark", unlockLevelMark);
  f.field("testCarPrefab", testCarPrefab);
  f.field("testUpgradeLevels", testUpgradeLevels);
}

// ---- set-up ----

void LevelManager::Awake() { SetUp(); }

// The order matters: the vehicle must exist before the ghost recorder can be added to it, before
// the camera can follow its driver and before the engine sources can take its clips. Time scale
// and audio are reset here because Pause and GameOver leave them stopped, and a restart comes
// through this path again.
void LevelManager::SetUp() {
  if (set_) return;
  set_ = true;
  // 1. The finish line and its balloons.
  if (gameObject().childCount() > 0) balloonSystem.reset(gameObject().child(0).GetComponent<BalloonSystem>());
  endPosition = EndPosition();
  length = static_cast<float>(Length());

  // 2. A fresh ride.
  Time::setTimeScale(1);
  AudioListener::setPause(false);
  ride_.paused = false;
  ride_.playing = true;

  // 3-6. The vehicle (and the ghost steps).
  CreateVehicle();
  if (GameManager::level()) SetUpGhost();

  // 7. Coins: the configured value for the level, else the authored one.
  if (CoinSpawner* spawner = coinSpawner.get(); spawner && GameManager::level()) {
    // Zero or a negative number from the configuration counts as no setting, so the authored
    // targetCoinValue is used.
    int32_t value = GameServices::remoteConfiguration().GetLevelCoins(GameManager::level()->identifier);
    if (value <= 0) value = targetCoinValue;
    spawner->Spawn(*this, value);
  }

  // 8. Camera, scene loader, the driver.
  GameObject* driver = carScript ? carScript->player() : nullptr;
  if (GameObject* cam = camera.get()) {
    cameraScript.reset(cam->GetComponent<CameraScript>());
    if (CameraScript* cs = cameraScript.get()) cs->Follow(driver, endPosition);
  }
  sceneLoader.reset(SceneLoader::Find());
  if (driver) playerTransform.reset(&driver->transform());

  // 9. Engine sounds.
  if (CarScript* c = carScript.get()) {
    if (AudioSource* idle = engineAudioSource.get()) {
      idle->clip = c->engineIdle;
      idle->loop = true;
      idle->Play();
    }
    if (AudioSource* high = engineHighAudioSource.get()) {
      high->clip = c->engineHighRev;
      high->loop = true;
      high->Play();
    }
  }
  // Sets the opening volumes: with the pitch at its initial 1, the idle sound plays at 1 and the
  // high-rev sound at 0.
  UpdateEngineSound();

  // 10.
  fuelDisabled = GameServices::remoteConfiguration().fuelDisabled;
}

// Takes the vehicle, position and upgrade levels as one set, either from the player's choice or
// from the test fields. When no vehicle can be made, carScript stays empty and the other methods
// have to cope with that, so keep their null checks.
void LevelManager::CreateVehicle() {
  const Prefab* vehicleTemplate = GameManager::vehiclePrefab();
  Vec3 position = startPosition;
  std::array<int32_t, 4> levels = GameManager::vehicleUpgradeLevels();
  const bool selected = vehicleTemplate != nullptr;
  if (!selected) {
    // Opened directly, without a choice: the level's test vehicle.
    if (testCarPrefab) GameManager::SelectVehicle(testCarPrefab);
    vehicleTemplate = testCarPrefab.get();
    // Distance is still measured from startPosition. With startPosition.x at 0, a driver at x 2
    // already reads 3 m.
    position = testPosition;
    levels = testUpgradeLevels;
  }
  // Television rides always use level 7, and the ride is reported with them.
  if (GameServices::device().isAndroidTV()) {
    levels.fill(7);
    // Levels forced onto a test vehicle are applied to it but not handed to the game manager.
    if (selected) GameManager::SetVehicleUpgradeLevels(levels);
  }

  if (!vehicleTemplate) {
    Log::Error("Level '" + gameObject().name() + "' has no vehicle to drive");
    return;
  }
  GameObject* made = Instantiate(*vehicleTemplate, position, Quat::Identity());
  if (!made) return;
  car.reset(made);
  carScript.reset(made->GetComponent<CarScript>());
  CarScript* c = carScript.get();
  if (!c) {
    Log::Error("Vehicle template '" + vehicleTemplate->name() + "' has no CarScript");
    return;
  }
  // The tilt inverts when exactly one of the two switches is on.
  c->invertedTilt = PlayerPrefs::GetInt(PlayerPrefsKeys::InvertedTilt, 0) !=
                    PlayerPrefs::GetInt(PlayerPrefsKeys::InvertedAcceleration, 0);
  c->SetParticleColor(particleColor);
  c->SetUpgradeLevels(levels[0], levels[1], levels[2], levels[3]);
}

// Whole metres, rounded down: a finish 100.5 units after the start gives 150.75 and so 150.
// FixedUpdate compares the unrounded distance with this value, so the finish can count slightly
// before the marker, here at 100 units.
int32_t LevelManager::Length() const {
  return static_cast<int32_t>(std::floor((EndPosition().x - startPosition.x) * metersPerUnit));
}

Vec3 LevelManager::EndPosition() const {
  const GameObject& g = gameObject();
  return g.childCount() > 0 ? g.child(0).transform().position() : transform().position();
}

// ---- first frame ----

void LevelManager::Start() {
  Physics2D::setGravity(gravity);
  AudioManager::setGameplayClip(themeClip);
  AudioManager::setMusicMode(MusicMode::Gameplay);
  StartCoroutine(LoadUI());
  StartCoroutine(EndOfFrame());
}

// Once broken_ is set the answer stays false, whatever the scene reports later. An object without
// a scene also counts as not whole.
bool LevelManager::levelWhole() const {
  const Scene* s = gameObject().scene();
  return !broken_ && s && s->loadedWhole();
}

void LevelManager::LevelBroken() {
  // Update comes here on every frame of a broken level, so this guard keeps the report to a single
  // one.
  if (broken_) return;
  broken_ = true;
  ride_.racing = false;
  pedals_.ReleaseAll();
  go = stop = false;
  if (CarScript* c = carScript.get()) c->go = c->stop = false;
  const Scene* s = gameObject().scene();
  SceneLoader::ReportFailedLevel(s ? s->name() : std::string());
}

// Loads the interface on top of the level, then waits one more frame before judging whether
// everything arrived. On failure it leaves before the loader is hidden. Otherwise the loader goes
// after one second of real time, even when no interface was found. Instructions take precedence
// over the versus panel, which appears in their place when the level has none or is being
// replayed.
Routine LevelManager::LoadUI() {
  auto op = SceneManager::LoadSceneAsync(kInterfaceScene, LoadSceneMode::Additive);
  co_await op;
  co_await NextFrame{};
  // By now every part of the level has started (terrain pieces build then).
  if (op->failed() || !levelWhole()) {
    LevelBroken();
    co_return;
  }
  GameObject* holder = GameObject::FindWithTag(kInterfaceTag);
  SetInterface(holder ? holder->GetComponent<UIScript>() : nullptr);
  if (!ui)
    Log::Warning("No in-level interface (UIScript tagged \"EventSystem\") in scene '" + std::string(kInterfaceScene) + "'");
  co_await WaitForSecondsRealtime{1};
  // Sleeping scenery comes later; until it exists nothing is put to sleep.
  if (SceneLoader* loader = sceneLoader.get()) loader->Hide();
  if (UIScript* u = ui.get()) {
    if (showInstructions && !GameManager::replaying()) u->ShowInstructions();
    else if (HasGhostMetadata()) u->ShowVersusPanel(*ghostMetadata);
  }
}

void LevelManager::SetInterface(UIScript* interface) {
  // ui must be set before Publish, which does nothing without it, and Publish must run before
  // SetLevelManager so that the interface meets a filled ride state.
  ui.reset(interface);
  if (!interface) return;
  std::optional<PlayerData::Score> best = GameManager::level() ? GameManager::GetBestScore() : std::nullopt;
  ride_.bestProgress = best ? best->Progress : 0;
  Publish();
  interface->SetLevelManager(this);
}

// ---- every physics step ----

void LevelManager::FixedUpdate() {
  if (!ride_.racing || !playerTransform) return;
  const float driverX = playerTransform->position().x;
  const float x = PositionInMeters(driverX);
  // Only new ground counts: meters holds the furthest point reached, so rolling back never lowers
  // it.
  if (x > meters) {
    if (x < length) {
      meters = x;
    } else {
      // Capped so that progress is exactly 1. With length 150, a reading of 150.75 is stored as
      // 150.
      meters = length;
      finished = true;
      completed = true;
      ride_.racing = false;
      if (CameraScript* cs = cameraScript.get()) cs->finished = true;
      Publish();  // the interface shows the finish at once
      if (BalloonSystem* balloons = balloonSystem.get()) balloons->Celebrate();
    }
    // The mark is compared in world units, not metres, and only on steps that gain distance.
    // Passing it completes the level without finishing the ride, and clearing the reference keeps
    // this from happening twice.
    if (GameObject* mark = unlockLevelMark.get(); mark && driverX >= mark->transform().position().x) {
      if (auto* balloons = mark->GetComponent<BalloonSystem>()) balloons->Celebrate();
      completed = true;
      unlockLevelMark.reset();
    }
  }
  // racing is checked again because the finish above may just have cleared it; the finishing step
  // adds no time.
  if (ride_.racing) racingTime += Time::fixedDeltaTime();
}

// ---- every frame ----

bool LevelManager::RideStopped() const {
  const CarScript* c = carScript.get();
  return finished || !ride_.playing || (c && (c->driverDown || c->outOfFuel()));
}

void LevelManager::Update() {
  if (!levelWhole()) {
    LevelBroken();
    return;
  }
  const float dt = Time::deltaTime();
  // Without an interface the pedals count as released.
  const bool withInterface = static_cast<bool>(ui);
  go = withInterface && pedals_.go();
  stop = withInterface && pedals_.stop();

  CarScript* c = carScript.get();
  // Raises the tank to at least 0.3 and leaves a fuller one alone. This comes before RideStopped
  // asks whether the fuel is out.
  if (fuelDisabled && c) c->remainingFuel = std::max(c->remainingFuel, kMinFuelWhenDisabled);

  if (RideStopped()) {
    if (c) c->go = c->stop = false;
    // An empty tank alone keeps the clock running while the vehicle rolls.
    if (finished || !c || !c->outOfFuel()) {
      ride_.racing = false;
      SetGhostRecording(false);
    }
    timeout -= dt;
    // An empty tank alone does not end the ride here. It goes on until a refuel, a finish, a crash
    // or a GameOver call from elsewhere.
    if (timeout <= 0 && ride_.playing && (finished || (c && c->driverDown))) GameOver();
    engineAudioPitch -= 0.5f * dt;
  } else {
    if (c) {
      c->go = go;
      c->stop = stop;
    }
    // Refilled on every running frame, so the countdown starts from the full three seconds when
    // the ride stops.
    timeout = kEndDelay;
    if (go || stop) {
      // The first press starts the clock, the recorder and the ghost in the same frame, which
      // gives both runs a common zero. Later presses find racing set and skip this.
      if (!ride_.racing) {
        ride_.racing = true;
        SetGhostRecording(true);
        StartGhostPlayer();
      }
      engineAudioPitch += dt;
    } else {
      engineAudioPitch -= 0.5f * dt;
    }
  }
  UpdateEngineSound();
  Publish();
  UpdateGhostOpacity();
}

// Crossfades the two engine loops by pitch; their volumes add up to 1. At pitch 1.25 the idle loop
// plays at 0.75 and the high-rev loop at 0.25. The clamp keeps both volumes within 0 to 1. Holding
// a pedal takes the pitch from 1 to 2 in one second, and releasing it takes two seconds back.
void LevelManager::UpdateEngineSound() {
  engineAudioPitch = std::clamp(engineAudioPitch, 1.0f, 2.0f);
  if (AudioSource* idle = engineAudioSource.get()) {
    idle->pitch = engineAudioPitch;
    idle->volume = 2 - engineAudioPitch;
  }
  if (AudioSource* high = engineHighAudioSource.get()) {
    high->pitch = engineAudioPitch;
    high->volume = engineAudioPitch - 1;
  }
}

void LevelManager::Publish() {
  // Without an interface the values are not handed over.
  if (!ui) return;
  const CarScript* c = carScript.get();
  const bool down = c && c->driverDown;
  const float fuel = c ? c->remainingFuel : 0;
  RideState& r = ride_;
  // The shown distance drops the fraction, so 149.9 reads 149, while progress uses the exact
  // value.
  r.meters = static_cast<int32_t>(meters);
  r.progress = length > 0 ? meters / length : 0;
  r.ghostProgess = GhostProgress();
  r.coins = coins;
  r.fuel = fuel;
  // Low means less than three times the active consumption: at a consumption of 2, anything under
  // 6. A finish or a crash silences both fuel flags.
  r.fuelLow = !finished && !down && c && fuel < 3 * c->fuelConsumptionActive;
  r.outOfFuel = !finished && !down && r.playing && c && c->outOfFuel();
  r.finished = finished;
  r.completed = completed;
  r.improvement = improvement;
  r.time = racingTime;
  r.go = go;
  r.stop = stop;
}

Routine LevelManager::EndOfFrame() {
  while (true) {
    co_await WaitForEndOfFrame{};
    const CarScript* c = carScript.get();
    // Unlike RideStopped, this leaves out the empty tank, since the vehicle may still be rolling.
    // The loop goes on, but TakePicture acts only once.
    if (finished || !ride_.playing || (c && c->driverDown)) TakePicture();
  }
}

void LevelManager::TakePicture() {
  if (picture) return;
  picture = true;
  if (UIScript* u = ui.get()) u->TakePicture(carScript ? carScript->character.get() : nullptr);
}

// ---- the end ----

std::string LevelManager::EndReason() const {
  // The order decides when several reasons hold. A crash after the finish line still reports
  // "finish", and a crash with an empty tank reports "crash".
  const CarScript* c = carScript.get();
  if (finished) return "finish";
  if (c && c->driverDown) return "crash";
  if (c && c->outOfFuel()) return "fuel";
  return "user";
}

// Time and sound stop first, then the result is fixed, saved and published, and only then does the
// interface hear of the end. GameDidEnd can therefore rely on ride() holding the final values,
// including the improvement.
void LevelManager::GameOver() {
  if (!ride_.playing) return;  // the ride is saved once
  if (!levelWhole()) {
    LevelBroken();
    return;
  }
  AudioListener::setPause(true);
  Time::setTimeScale(0);
  ride_.playing = false;
  ride_.racing = false;
  // Cut to hundredths before saving, so the score and the interface carry the same time: 83.456
  // becomes 83.45.
  racingTime = std::floor(racingTime * 100) / 100;
  pedals_.ReleaseAll();
  go = stop = false;
  endReason = EndReason();
  improvement = Save(endReason);
  Publish();  // not playing: no longer out of fuel
  if (UIScript* u = ui.get()) u->GameDidEnd(endReason);
  TakePicture();
  setEnabled(false);
}

// The new id goes to both the saved ride and its ghost, which ties the two together. The ghost is
// stored only when the score improved something.
PlayerData::Score::Improvement LevelManager::Save(const std::string& reason) {
  if (!levelWhole()) return PlayerData::Score::Improvement::None;  // no score from a level that is not all there
  const Guid ride = NewGuid();
  PlayerData::Score score(length > 0 ? meters / length : 0, completed, static_cast<int32_t>(meters), racingTime);
  auto result = GameManager::SaveRide(ride, reason, coins, score, GhostTrackBytes());
  if (result != PlayerData::Score::Improvement::None) StoreGhost(ride, score);
  return result;
}

// ---- operations ----

void LevelManager::Pause() {
  ride_.paused = true;
  AudioListener::setPause(true);
  Time::setTimeScale(0);
}

void LevelManager::Resume() {
  ride_.paused = false;
  AudioListener::setPause(false);
  Time::setTimeScale(1);
}

void LevelManager::Menu(MenuTarget target) {
  // Set before the load begins, so the target is in place when the menu scene opens.
  GameManager::setMenuTarget(target);
  SceneLoader::Load(kMenuScene);
}

void LevelManager::Restart(bool save) {
  if (save) Save("user");
  GameManager::RestartGame();
  Scene* active = SceneManager::GetActiveScene();
  // The active scene's name is used, with the level's own scene as the fallback when none is
  // active.
  const std::string scene = active ? active->name() : gameObject().scene()->name();
  SceneLoader::Load(scene);
}

void LevelManager::Refuel(bool paid) {
  if (CarScript* c = carScript.get()) c->Refuel();
  if (paid) {
    // The recorder gets the same two seconds as the clock, so a paid refuel at 40 s continues at
    // 42 s. Fuel cans pass false and cost no time.
    FreezeGhostRecorder(kRefuelTimePenalty);
    racingTime += kRefuelTimePenalty;
  }
  Publish();
}

void LevelManager::OnFuelCanCollected(FuelCanScript&) {
  Refuel(false);
  PlaySfxClip(fuelCanAudioClip, 1);
}

void LevelManager::OnCheckpointCollected(Checkpoint&) { Log::Info("Checkpoint collected"); }

void LevelManager::OnCoinCollected(int32_t value) {
  coins += value;
  PlaySfxClip(coinAudioClip, RandomVolume());
}

void LevelManager::PlaySfxClip(const std::shared_ptr<AudioClip>& clip, float volume) {
  // A missing source or clip simply means silence, so callers need not check.
  if (AudioSource* sfx = sfxAudioSource.get(); sfx && clip) sfx->PlayOneShot(clip, volume);
}

void LevelManager::PlayFuelWarning() { PlaySfxClip(fuelWarningClip, 1); }

ENGINE_REGISTER_COMPONENT(LevelManager)

}  // namespace cragway
