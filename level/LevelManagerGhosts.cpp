// The ride's ghost steps: the recorder on the player's vehicle, the stored
// ghost of the level raced against, and storing an improved ride.
#include <algorithm>

#include "core/PlayerPrefsHelper.h"
#include "core/VehicleDescriptor.h"
#include "engine/core/Log.h"
#include "engine/storage/PlayerPrefs.h"
#include "ghosts/GhostManager.h"
#include "ghosts/GhostVehicle.h"
#include "level/LevelManager.h"

namespace cragway {

// Needs the vehicle, so SetUp calls it after CreateVehicle. The recorder is added before the ghost
// setting is read, because a ride is recorded for storage even when the player has ghosts switched
// off.
void LevelManager::SetUpGhost() {
  const Level* level = GameManager::level();
  if (!level || !car) return;
  ghostRecorder = car->AddComponent<GhostVehicleRecorder>();
  // A ghost the player picked on a leaderboard is for this one ride.
  GhostManager::ReleaseChoice(level->identifier);
  if (engine::PlayerPrefs::GetInt(PlayerPrefsKeys::GhostEnabled, PlayerPrefsKeys::True) != PlayerPrefsKeys::True) return;
  auto metadata = GhostManager::GetMetadata(level->identifier);
  if (!metadata) return;
  auto track = GhostManager::GetGhost(level->identifier);
  // The metadata of a personal best is kept even without a track, so the versus panel can still
  // show it. Any other ghost needs its track as well.
  if (metadata->personalBest || track) ghostMetadata = metadata;
  if (!track) return;
  const VehicleDescriptor* descriptor = track->Vehicle->empty() ? nullptr : VehicleDescriptor::Find(*track->Vehicle);
  const engine::Prefab* prefab = descriptor ? descriptor->vehicle.get() : nullptr;
  if (!prefab) {  // a ghost whose vehicle is unknown is not shown
    engine::Log::Warning("Ghost of level '" + level->identifier + "' not shown: " +
                         (track->Vehicle->empty() ? std::string("it names no vehicle")
                                                  : "no vehicle '" + *track->Vehicle + "'"));
    return;
  }
  // The ghost starts where the vehicle stands (the test position for a test vehicle).
  engine::GameObject* ghost = engine::Instantiate(*prefab, car->transform().position(), engine::Quat::Identity());
  if (!ghost) return;
  auto* player = ghost->AddComponent<GhostVehiclePlayer>();
  // The track is moved into the player before Init runs, and must not be read from the local
  // variable afterwards.
  player->file = std::move(*track);
  player->Init();
  ghost->setName("Ghost");
  // Assigned last, so each early return above leaves ghostPlayer as it was and the helpers below
  // treat the ride as having no ghost.
  ghostPlayer = player;
}

void LevelManager::SetGhostRecording(bool on) {
  if (ghostRecorder) ghostRecorder->setEnabled(on);
}

void LevelManager::StartGhostPlayer() {
  if (ghostPlayer) ghostPlayer->setEnabled(true);
}

void LevelManager::FreezeGhostRecorder(float seconds) {
  if (ghostRecorder) ghostRecorder->Freeze(seconds);
}

// Uses the same scale as the player's progress: with start 0 and length 150, a ghost at x 50 is at
// 75 m, which gives 0.5. The result is not clamped.
float LevelManager::GhostProgress() const {
  if (!ghostPlayer || length <= 0) return -1;
  return PositionInMeters(ghostPlayer->position().x) / length;
}

void LevelManager::UpdateGhostOpacity() {
  if (!ghostPlayer || !ghostPlayer->renderer()) return;
  engine::Vec3 mine = ghostRecorder ? ghostRecorder->position() : (playerTransform ? playerTransform->position() : engine::Vec3{});
  float d = engine::Vec3::Distance(ghostPlayer->position(), mine);
  // The ghost fades out as it nears the player, so it does not cover the vehicle: 0 at the same
  // spot, 0.4 at 2 units, and the cap of 0.8 from 4 units on.
  ghostPlayer->renderer()->alpha = std::clamp(d / 5.0f, 0.0f, 0.8f);
}

// The returned function holds its own reference to the recorder and not to this object. It reads
// the bytes when it is called, and gives nothing if there is no recorder by then.
GhostBytesSource LevelManager::GhostTrackBytes() const {
  engine::Ref<GhostVehicleRecorder> recorder = ghostRecorder;
  return [recorder]() -> std::optional<std::vector<uint8_t>> {
    if (GhostVehicleRecorder* r = recorder.get()) return r->file.bytes();
    return std::nullopt;
  };
}

// Save calls this only for an improved ride, hence personalBest is set outright. Distance, time
// and progress come from the score just saved, so ghost and score agree.
void LevelManager::StoreGhost(const Guid& ride, const PlayerData::Score& score) {
  const Level* level = GameManager::level();
  if (!ghostRecorder || !level) return;
  GhostMetadata m;
  m.level = level->identifier;
  m.ride = ride;
  m.distance = score.Distance;
  m.time = score.Time;
  m.progress = score.Progress;
  m.personalBest = true;
  GhostManager::AddGhost(m, ghostRecorder->file);
}

bool LevelManager::HasGhostMetadata() const { return ghostMetadata.has_value(); }

}  // namespace cragway
