/*
 * Runs the manager's life cycle and the parts of the game state that are not progression rules.
 * Awake loads catalog and profile, OnEnable starts the end-of-frame routine and Start signs in to
 * the games service. Balance changes edit playerData_ in memory, set stateChanged_ and save on
 * request; the routine then calls the handlers once for all changes of a frame. Rides use the
 * level and vehicle chosen beforehand, so selection comes before StartGame, and StartGame before
 * SaveRide.
 */
#include "core/GameManagerImpl.h"

#include <limits>

#include "core/DisplaySettings.h"
#include "core/NewGuid.h"
#include "core/PlayerPrefsHelper.h"
#include "core/ProfileFile.h"
#include "core/Utility.h"
#include "core/VehicleIdentity.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Light.h"

namespace cragway {

namespace {

// Balances wrap like the 32-bit integers they are stored as; callers pass
// reward and price amounts only.
int32_t Wrapped(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

}  // namespace

// ---- creation ----

void GameManagerImpl::Awake() {
  upgradeLevels_ = {1, 1, 1, 1};
  levelsPrices_.clear();
  try {
    settings_ = GameSettings::Load(GameSettings::file);
  } catch (const engine::LoadError& e) {
    // The game goes on with an empty catalog; the profile still loads.
    engine::Log::Error(e.what());
  }
  try {
    Load();
  } catch (...) {
    // A manager that did not start holds no real profile: it must never
    // write what it has over the player's file.
    saveEnabled_ = false;
    lastSaveSucceeded_ = false;
    throw;
  }
  playerData_.underage = false;
  DisplaySettings::ApplyStored();
  // Must follow ApplyStored: setting the stored quality level may bring its own shadow mode, which
  // the player's switch then overrides.
  engine::QualitySettings::setShadows(PlayerPrefsHelper::GetBool(PlayerPrefsKeys::ShadowsEnabled, true)
                                          ? engine::ShadowQuality::HardOnly
                                          : engine::ShadowQuality::Disable);
}

// Fills playerData_ from the file or starts a new profile with a fresh guid and the configured
// balances. An unreadable file that gives no data takes the new-profile branch too; its Save calls
// then write nothing, because saveEnabled_ is already off, and the game runs on a profile in
// memory.
void GameManagerImpl::Load() {
  dataFilePath_ = Utility::DataFilePath(dataFileName);
  ProfileFile::Loaded loaded = ProfileFile::Load(dataFilePath_, DateTimeExtenstions::GetUnixTimestamp());
  // A profile that is there but cannot be read is never saved over.
  saveEnabled_ = loaded.outcome != ProfileFile::Outcome::Unreadable;
  lastSaveSucceeded_ = saveEnabled_;
  if (loaded.data) {
    playerData_ = std::move(*loaded.data);
    playerData_.SetDefaults();
    playerData_.FixLegacyData();
    if (loaded.outcome == ProfileFile::Outcome::Restored) Save();  // "data" again, from the good copy
  } else {
    newProfile_ = true;
    playerData_ = PlayerData();
    playerData_.guid = NewGuid();
    const RemoteConfiguration config = GameServices::remoteConfiguration();
    playerData_.jams = config.gemsInitial;
    playerData_.coins = config.coinsInitial;
    Save();
  }
  // A profile without a device id, loaded or new, gets one and is saved at once, so the id stays
  // the same on the next start.
  if (playerData_.deviceUuid.IsEmpty()) {
    playerData_.deviceUuid = NewGuid();
    Save();
  }
  CheckVehicles();
  CheckLevels();
}

void GameManagerImpl::OnEnable() { StartCoroutine(AnnounceStateChanges()); }

void GameManagerImpl::Start() {
  IGamesService& games = GameServices::gamesService();
  if (GameServices::device().isGooglePlayServicesAvailable()) games.Activate();
  // Awake has already run Load, so newProfile_ is settled: an existing profile signs in silently,
  // a new one does not.
  Authenticate(!newProfile_);
}

// ---- the choice ----

const engine::Prefab* GameManagerImpl::vehiclePrefab() const {
  // An empty name means that nothing was selected, so the prefab is looked up only when there is a
  // name.
  return vehiclePrefab_.name.empty() ? nullptr : vehiclePrefab_.get();
}

VehicleIdentity* GameManagerImpl::vehicle() const {
  const engine::Prefab* p = vehiclePrefab();
  return p ? p->root().GetComponent<VehicleIdentity>() : nullptr;
}

std::string GameManagerImpl::selectedVehicleIdentifier() const {
  const VehicleIdentity* v = vehicle();
  return v ? v->identifier : std::string();
}

// ---- currencies ----

void GameManagerImpl::AddCoins(int32_t amount, bool save) {
  // The sum is made in 64 bits because int32_t overflow is undefined; Wrapped keeps the low 32
  // bits, so 2147483647 + 1 becomes -2147483648.
  playerData_.coins = Wrapped(static_cast<int64_t>(playerData_.coins) + amount);
  stateChanged_ = true;
  if (save) Save();
}

void GameManagerImpl::AddJams(int32_t amount, bool save) {
  playerData_.jams = Wrapped(static_cast<int64_t>(playerData_.jams) + amount);
  stateChanged_ = true;
  if (save) Save();
}

bool GameManagerImpl::SpendJams(int32_t amount, bool save) {
  if (playerData_.jams < amount) return false;
  playerData_.jams = Wrapped(static_cast<int64_t>(playerData_.jams) - amount);
  stateChanged_ = true;
  if (save) Save();
  return true;
}

bool GameManagerImpl::ConvertJams(int32_t amount) {
  // Spends without saving, so that the Save below writes both balances together and the file never
  // shows jams gone without their coins. SpendJams has also marked the state as changed.
  if (!SpendJams(amount, false)) return false;
  int64_t coins = static_cast<int64_t>(amount) * GameServices::remoteConfiguration().coinsPerGem;
  playerData_.coins = Wrapped(playerData_.coins + coins);
  Save();
  return true;
}

// ---- timed offers ----

int64_t GameManagerImpl::CoinDoublerValidTime() const {
  // With the timestamp at 1000 and the clock at 940 this leaves 60 seconds; from 1000 on the
  // result is 0.
  int64_t left = playerData_.coinDoublerValidTimestamp - DateTimeExtenstions::GetUnixTimestamp();
  return left > 0 ? left : 0;
}

int64_t GameManagerImpl::freeGiftWaitTime() const {
  // Last gift at 1000, interval 600, clock at 1200: 400 seconds to wait. The interval is read on
  // each call, so a changed configuration also moves a wait that is already running.
  int64_t left = playerData_.lastFreeGiftTimestamp + GameServices::remoteConfiguration().freeGiftInterval -
                 DateTimeExtenstions::GetUnixTimestamp();
  return left > 0 ? left : 0;
}

void GameManagerImpl::ConsumeFreeGift(int32_t gems) {
  // Set before AddJams, whose save then writes the new timestamp and the gems together.
  playerData_.lastFreeGiftTimestamp = DateTimeExtenstions::GetUnixTimestamp();
  AddJams(gems, true);
}

// ---- games service ----

void GameManagerImpl::Authenticate(bool silent) {
  IGamesService& games = GameServices::gamesService();
  // Without an active service there is no sign-in to wait for, so the game is ready at once.
  if (!games.isActive()) {
    ready_ = true;
    return;
  }
  // The callbacks may arrive after this component is gone, so they capture a Ref and test it
  // instead of relying on this.
  engine::Ref<GameManagerImpl> self(this);
  if (games.isAuthenticated()) {
    games.GetAnotherServerAuthCode(!silent, [self](std::string code) {
      if (self) self->RemoteAuthenticate(code);
    });
    return;
  }
  games.Authenticate(silent, [self](bool success) {
    if (!self) return;
    if (success) self->RemoteAuthenticate(GameServices::gamesService().GetServerAuthCode());
    self->ready_ = true;
  });
}

void GameManagerImpl::RemoteAuthenticate(const std::string& authCode) {
  if (authCode.empty()) return;
  GameServices::online().Auth({{"provider", "google"}, {"authCode", authCode}});
}

void GameManagerImpl::ReportProgress(double percent, const std::string& achievement) {
  // Written as a negated comparison so that NaN is turned away too; percent <= 0 would let it
  // through.
  if (!(percent > 0) || achievement.empty()) return;
  IGamesService& games = GameServices::gamesService();
  if (!games.isActive() || !games.isAuthenticated()) return;
  games.ReportProgress(achievement, percent);
}

// ---- rides ----

std::string GameManagerImpl::StartNewGame() {
  SelectVehicle(settings_.freeVehicle);
  // With an empty catalog no level is selected here, and StartGame goes on with whatever level_
  // holds.
  if (!settings_.levels.empty()) SelectLevel(settings_.levels.front());
  return StartGame();
}

std::string GameManagerImpl::StartGame() {
  const std::string vehicleId = selectedVehicleIdentifier();
  // Refilled from the equipped levels on each start, so levels meant for one ride must be set
  // after this call or they are overwritten.
  for (int i = 0; i < upgradeCount; ++i) upgradeLevels_[static_cast<size_t>(i)] = GetEquippedUpgradeLevel(vehicleId, i);
  playing_ = true;
  if (const VehicleIdentity* v = vehicle()) ReportProgress(100, v->gameServicesUnlockAchievement);
  if (level_ && level_->world) ReportProgress(100, level_->world->gameServicesUnlockAchievement);
  doubleCoins_ = CoinDoublerValidTime() > 0;
  if (!level_) {
    engine::Log::Error("A game was started without a level");
    return {};
  }
  return level_->name();
}

void GameManagerImpl::RestartGame() { doubleCoins_ = CoinDoublerValidTime() > 0; }

PlayerData::Score::Improvement GameManagerImpl::SaveRide(const Guid& ride, const std::string& reason, int32_t coins,
                                                         const PlayerData::Score& score, GhostBytesSource ghostBytes) {
  playerData_.coins = Wrapped(static_cast<int64_t>(playerData_.coins) + coins);
  const std::string levelKey = level_ ? level_->identifier : std::string();
  const std::string vehicleKey = selectedVehicleIdentifier();
  if (!level_) engine::Log::Error("A ride was saved without a selected level");

  // Read before the new score is stored, since the improvement is judged against the earlier best;
  // a null pointer stands for no earlier score.
  std::optional<PlayerData::Score> best = GetBestScore(levelKey);
  auto improvement = score.GetImprovement(best ? &*best : nullptr);
  if (level_ && improvement != PlayerData::Score::Improvement::None) {
    playerData_.bestScores->insert_or_assign(levelKey, score);
    CheckLevels();
  }
  // The key is tested first, or a ride without a vehicle would add a total under an empty name.
  if (!vehicleKey.empty()) {
    int64_t& total = (*playerData_.totalDistances)[vehicleKey];
    total += score.Distance;
  }
  Save();

  if (level_) {
    RideUpload upload;
    upload.ride = ride;
    upload.world = level_->world ? level_->world->identifier : std::string();
    upload.level = levelKey;
    upload.vehicle = vehicleKey;
    // The levels the ride was started with or given since, not the equipped ones, which may have
    // changed meanwhile.
    upload.upgradeLevels = upgradeLevels_;
    upload.reason = reason;
    upload.score = score;
    upload.coins = coins;
    GameServices::online().SendRide(upload, std::move(ghostBytes));
  }
  return improvement;
}

// ---- persistence and events ----

void GameManagerImpl::Save() {
  if (!saveEnabled_) {
    lastSaveSucceeded_ = false;
    return;
  }
  lastSaveSucceeded_ = ProfileFile::Write(dataFilePath_, playerData_);
}

int GameManagerImpl::AddStateChangedHandler(StateChangedHandler handler) {
  if (!handler) return 0;
  int id = nextHandlerId_++;
  onStateChanged_.emplace_back(id, handler);
  // Calls the local copy, not the stored one: a handler that subscribes another can make the
  // vector grow and move its entries during the call.
  handler();  // every subscriber starts from the current state
  return id;
}

void GameManagerImpl::RemoveStateChangedHandler(int id) {
  // An id that is not in the list, 0 included, changes nothing.
  std::erase_if(onStateChanged_, [id](const auto& entry) { return entry.first == id; });
}

engine::Routine GameManagerImpl::AnnounceStateChanges() {
  while (true) {
    co_await engine::WaitForEndOfFrame{};
    if (stateChanged_) Announce();
  }
}

void GameManagerImpl::Announce() {
  // This step only raises the flag; StartGame and RestartGame are where it can fall back to false.
  if (CoinDoublerValidTime() >= 1) doubleCoins_ = true;
  // Cleared before the handlers run, so a change made by a handler sets it again and is announced
  // at the end of a later frame instead of being lost.
  stateChanged_ = false;
  // Handlers may subscribe or unsubscribe while they are called: walk a
  // snapshot of the ids and call each handler that is still subscribed.
  std::vector<int> ids;
  ids.reserve(onStateChanged_.size());
  for (const auto& entry : onStateChanged_) ids.push_back(entry.first);
  for (int id : ids) {
    // Copied out so that a handler stays alive even if it unsubscribes itself while running. An id
    // removed by an earlier handler finds no match and is skipped; one added meanwhile is not in
    // the snapshot and waits for the next announcement.
    StateChangedHandler handler;
    for (const auto& entry : onStateChanged_)
      if (entry.first == id) handler = entry.second;
    if (!handler) continue;
    try {
      handler();
    } catch (const std::exception& e) {
      // One failing subscriber must not silence the others, nor stop the announcement routine.
      engine::Log::Error(std::string("A state-changed handler failed: ") + e.what());
    }
  }
}

ENGINE_REGISTER_COMPONENT(GameManagerImpl)

}  // namespace cragway
