// Progression rules of the game manager: which levels are open and which
// comes next, level purchases, vehicle ownership and purchases, and the
// bought and fitted levels of each vehicle's four upgrades.
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "core/GameManagerImpl.h"
#include "core/PlayerPrefsHelper.h"
#include "core/VehicleIdentity.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/storage/PlayerPrefs.h"

namespace cragway {

namespace {

// Guards the upgrade index before it addresses a stored vector: 0 to upgradeCount - 1 pass,
// anything else throws std::out_of_range, so a bad index never reaches the profile data.
void CheckUpgrade(int upgrade) {
  if (upgrade < 0 || upgrade >= GameManagerImpl::upgradeCount)
    throw std::out_of_range("upgrade " + std::to_string(upgrade) + " does not exist");
}

}  // namespace

// ---- levels ----

void GameManagerImpl::CheckLevels() {
  // Both results are cleared first because the scan may run again after the scores were replaced,
  // and an old pointer or flag would otherwise survive.
  _levelsReordered = false;
  _nextLevel = nullptr;
  auto& scores = *playerData_.bestScores;
  // Walks the catalog in play order and takes the first playable level that is not completed. With
  // A completed, B without a score and C with one, B becomes the next level and gets a NONE entry,
  // then C sets the reordered flag and ends the scan. The pointer refers into settings_.levels, so
  // that vector must not change while it is held.
  for (const Level& l : settings_.levels) {
    if (!l.playable()) continue;  // coming soon: never the next level
    const PlayerData::Score* score = scores.find(l.identifier);
    if (!_nextLevel) {
      if (!score) {
        // The entry marks the level as reached, so a later lookup finds a score instead of
        // nothing.
        scores.insert_or_assign(l.identifier, PlayerData::Score::NONE);
        _nextLevel = &l;
      } else if (!score->Completed) {
        _nextLevel = &l;
      }
    } else if (score) {
      // A level after the next one was already reached: the catalog order changed.
      _levelsReordered = true;
      break;
    }
  }
}

// The scan runs on first use and its result is kept. When it finds no open level the pointer stays
// null, so each later call scans again and may still return null.
const Level* GameManagerImpl::nextLevel() {
  if (!_nextLevel) CheckLevels();
  return _nextLevel;
}

bool GameManagerImpl::LevelsReordered() {
  // The flag is filled by the same scan as the next level, so a null _nextLevel means it may not
  // have been worked out yet.
  if (!_nextLevel) CheckLevels();
  return _levelsReordered;
}

const Level* GameManagerImpl::LastLevel() const {
  return settings_.levels.empty() ? nullptr : &settings_.levels.back();
}

bool GameManagerImpl::FirstLevelCompleted() const {
  if (settings_.levels.empty()) return false;
  const PlayerData::Score* s = playerData_.bestScores->find(settings_.levels.front().identifier);
  return s && s->Completed;
}

// Besides choosing the level, this remembers its world for later runs and decides replaying_ from
// the score stored at this moment. Completing the level afterwards does not alter replaying_ here.
void GameManagerImpl::SelectLevel(const Level& level) {
  level_ = level;
  if (level.world) engine::PlayerPrefs::SetString(PlayerPrefsKeys::LastWorld, level.world->identifier);
  const PlayerData::Score* s = playerData_.bestScores->find(level.identifier);
  replaying_ = s && s->Completed;
}

// Without an argument the selected level is meant. The result is empty both when no level is
// selected and when the level has no entry, so callers cannot tell the two apart.
std::optional<PlayerData::Score> GameManagerImpl::GetBestScore(const std::optional<std::string>& level) const {
  std::string key = level ? *level : (level_ ? level_->identifier : std::string());
  if (key.empty()) return std::nullopt;
  const PlayerData::Score* s = playerData_.bestScores->find(key);
  if (!s) return std::nullopt;
  return *s;
}

std::optional<Price> GameManagerImpl::GetLevelPrice(const std::string& level) const {
  auto it = levelsPrices_.find(level);
  if (it == levelsPrices_.end()) return std::nullopt;
  return it->second;
}

// Returns false, with nothing changed, when no price is known or the player cannot pay. A price
// with gems is paid in gems alone; otherwise coins are used, so a price of zero in both passes and
// costs nothing.
bool GameManagerImpl::BuyLevel(const std::string& level) {
  std::optional<Price> price = GetLevelPrice(level);
  if (!price) return false;
  if (price->Gems() > 0) {
    if (playerData_.jams < price->Gems()) return false;
    playerData_.jams -= price->Gems();
  } else {
    if (playerData_.coins < price->Coins()) return false;
    playerData_.coins -= price->Coins();
  }
  // The uncompleted score entry is what records the level as reached; there is no separate list of
  // bought levels.
  playerData_.bestScores->insert_or_assign(level, PlayerData::Score(0, false, 0, 0));
  // Prices depend on what the player owns; the service sends fresh ones.
  levelsPrices_.clear();
  // The price is still valid here because GetLevelPrice returned a copy before the map was
  // cleared. Until new prices arrive, another BuyLevel finds no price and returns false.
  GameServices::online().BuyLevel(level, *price);
  stateChanged_ = true;
  Save();
  return true;
}

void GameManagerImpl::setBestScores(const TextMap<PlayerData::Score>& scores) {
  playerData_.bestScores = scores;
  // The next level was derived from the old scores, so it is worked out again at once.
  CheckLevels();
}

int64_t GameManagerImpl::GetTotalDistance(const std::optional<std::string>& vehicle) const {
  std::string key = vehicle ? *vehicle : selectedVehicleIdentifier();
  const int64_t* total = playerData_.totalDistances->find(key);
  return total ? *total : 0;
}

// ---- vehicles ----

void GameManagerImpl::CheckVehicles() {
  // The free vehicle's identifier is read from its template, since profiles store identifiers and
  // not template names. Without a template or an identity the profile stays as it is.
  const engine::Prefab* free = settings_.freeVehicle.name.empty() ? nullptr : settings_.freeVehicle.get();
  const VehicleIdentity* v = free ? free->root().GetComponent<VehicleIdentity>() : nullptr;
  if (!v) return;
  auto& owned = *playerData_.unlockedVehicles;
  // Adding only when absent lets this run repeatedly without duplicate entries.
  if (std::find(owned.begin(), owned.end(), v->identifier) == owned.end()) owned.push_back(v->identifier);
}

bool GameManagerImpl::IsVehicleUnlocked(const std::string& identifier) const {
  // On a television the owned list is not consulted, so a true result does not mean that the
  // identifier is in the profile.
  if (GameServices::device().isAndroidTV()) return true;
  const auto& owned = *playerData_.unlockedVehicles;
  return std::find(owned.begin(), owned.end(), identifier) != owned.end();
}

void GameManagerImpl::AddVehicle(const std::string& identifier, bool save) {
  playerData_.unlockedVehicles->push_back(identifier);
  if (save) Save();
}

// False means the player cannot afford the vehicle, and then neither callback runs. True means the
// purchase is done or, for a gem price, that the request was sent; its outcome reaches only
// `after`. `before` runs only on the gem path, just ahead of the request.
bool GameManagerImpl::UnlockVehicle(const VehicleIdentity& vehicle, std::function<void()> before,
                                    std::function<void(bool)> after) {
  // The service may answer after the vehicle's component or this manager is
  // gone: the completion step keeps copies and a weak reference.
  const std::string id = vehicle.identifier;
  const int32_t priceGems = vehicle.priceGems;
  const int32_t price = vehicle.price;
  engine::Ref<GameManagerImpl> self(this);
  auto complete = [self, id, priceGems, price, after](bool success) {
    // The weak reference is tested when the answer arrives: if the manager is gone the profile is
    // left alone, yet `after` still hears the result.
    if (success && self) {
      PlayerData& data = self->playerData_;
      if (priceGems > 0) data.jams -= priceGems;
      else if (price > 0) data.coins -= price;
      self->AddVehicle(id, true);
      self->stateChanged_ = true;
    }
    if (after) after(success);
  };

  // An open vehicle reports success without a charge and without a new entry in the owned list.
  if (IsVehicleUnlocked(id)) {
    if (after) after(true);
    return true;
  }
  if (priceGems >= 1) {
    if (priceGems > playerData_.jams) return false;
    if (before) before();
    GameServices::online().BuyVehicle(id, complete);  // gems are taken only when the service confirms
    return true;
  }
  if (price > playerData_.coins) return false;
  // With coins the service is only informed, hence the empty callback, and the completion step
  // runs directly: coins are taken and the vehicle saved before this method returns.
  GameServices::online().BuyVehicle(id, {});
  complete(true);
  return true;
}

// Follows the gem path of UnlockVehicle with earlyAccessPrice: the return value says only whether
// the request was sent, and gems and ownership change inside the answer.
bool GameManagerImpl::UnlockEarlyAccessVehicle(const VehicleIdentity& vehicle, std::function<void(bool)> callback) {
  if (playerData_.jams < vehicle.earlyAccessPrice) return false;
  const std::string id = vehicle.identifier;
  const int32_t gems = vehicle.earlyAccessPrice;
  engine::Ref<GameManagerImpl> self(this);
  GameServices::online().BuyVehicle(id, [self, id, gems, callback](bool success) {
    if (success && self) {
      self->playerData_.jams -= gems;
      self->AddVehicle(id, true);
      self->stateChanged_ = true;
    }
    if (callback) callback(success);
  });
  return true;
}

void GameManagerImpl::SelectVehicle(const engine::PrefabRef& vehicleTemplate) {
  vehiclePrefab_ = vehicleTemplate;
  const VehicleIdentity* v = vehicle();
  if (!v) {
    engine::Log::Error("Vehicle template '" + vehicleTemplate.name + "' has no VehicleIdentity");
    return;
  }
  // Reached only with an identity, so a template without one leaves the remembered vehicle
  // unchanged.
  engine::PlayerPrefs::SetString(PlayerPrefsKeys::LastVehicle, v->identifier);
}

// ---- upgrades ----

int32_t GameManagerImpl::LimitUpgradeLevel(const std::string& vehicle, int32_t level) const {
  // The cap applies to reads for the selected vehicle only and leaves the stored value alone: with
  // a maximum of 11, a stored 15 reads as 11 while selected and as 15 otherwise.
  if (vehicle == selectedVehicleIdentifier() && !vehicle.empty()) return std::min(level, settings_.upgradeMaxLevel);
  return level;
}

int32_t GameManagerImpl::StoredUpgradeLevel(const std::optional<TextMap<std::vector<int32_t>>>& map,
                                            const std::string& vehicle, int upgrade) const {
  CheckUpgrade(upgrade);
  // A missing map or vehicle means nothing was ever stored, which counts as base level 1.
  const std::vector<int32_t>* levels = map ? map->find(vehicle) : nullptr;
  if (!levels) return 1;
  // A stored array should have four entries; a shorter one reads as base levels.
  size_t i = static_cast<size_t>(upgrade);
  return LimitUpgradeLevel(vehicle, i < levels->size() ? (*levels)[i] : 1);
}

void GameManagerImpl::SetStoredUpgradeLevel(std::optional<TextMap<std::vector<int32_t>>>& map,
                                            const std::string& vehicle, int upgrade, int32_t level) {
  CheckUpgrade(upgrade);
  if (!map) map.emplace();
  std::vector<int32_t>* levels = map->find(vehicle);
  if (!levels) {
    map->insert(vehicle, std::vector<int32_t>(upgradeCount, 1));
    // Looked up again because the vector now lives in the map, and the write below must reach that
    // one.
    levels = map->find(vehicle);
  }
  // A short array is filled with base levels first, so the write below stays inside the vector and
  // the existing entries are kept.
  if (levels->size() < upgradeCount) levels->resize(upgradeCount, 1);
  (*levels)[static_cast<size_t>(upgrade)] = level;
}

int32_t GameManagerImpl::GetAvailableUpgradeLevel(const std::string& vehicle, int upgrade) const {
  return StoredUpgradeLevel(playerData_.availableUpgradeLevels, vehicle, upgrade);
}

int32_t GameManagerImpl::GetEquippedUpgradeLevel(const std::string& vehicle, int upgrade) const {
  return StoredUpgradeLevel(playerData_.equippedUpgradeLevels, vehicle, upgrade);
}

int32_t GameManagerImpl::GetUpgradePrice(const VehicleIdentity& vehicle, int upgrade, int level) const {
  CheckUpgrade(upgrade);  // every upgrade costs the same
  // The product is formed in 64 bits and capped at the largest int32_t, so a high factor cannot
  // wrap into a negative price. A level without a factor, such as 1, makes UpgradePriceFactor
  // throw.
  int64_t price = static_cast<int64_t>(settings_.UpgradePriceFactor(level)) *
                  vehicle.upgradePriceBase(settings_.upgradePriceBaseDivider);
  return static_cast<int32_t>(std::min<int64_t>(price, std::numeric_limits<int32_t>::max()));
}

bool GameManagerImpl::CanUpgrade(const VehicleIdentity& vehicle, int upgrade, int /*level: unused*/) const {
  int32_t next = GetAvailableUpgradeLevel(vehicle.identifier, upgrade) + 1;
  // Tested before the price is asked for, because a level beyond the factors would throw.
  if (next > settings_.upgradeMaxLevel) return false;
  // Gems count at the configured rate: 300 coins and 2 gems at 100 coins per gem afford 500.
  // UpgradeVehicle itself draws on coins only.
  int64_t affordable = static_cast<int64_t>(playerData_.coins) +
                       static_cast<int64_t>(playerData_.jams) * GameServices::remoteConfiguration().coinsPerGem;
  return GetUpgradePrice(vehicle, upgrade, next) <= affordable;
}

bool GameManagerImpl::CanUpgradeAny(const VehicleIdentity& vehicle) const {
  for (int i = 0; i < upgradeCount; ++i)
    if (CanUpgrade(vehicle, i, 0)) return true;
  return false;
}

bool GameManagerImpl::IsUpgradeUnlocked(const VehicleIdentity& vehicle, int upgrade) const {
  return GetEquippedUpgradeLevel(vehicle.identifier, upgrade) < GetAvailableUpgradeLevel(vehicle.identifier, upgrade);
}

// Moves one level up per call. Fitted 3 with 5 bought gives 4 for free; fitted 5 with 5 bought
// pays for level 6.
bool GameManagerImpl::UpgradeVehicle(const VehicleIdentity& vehicle, int upgrade) {
  const std::string& id = vehicle.identifier;
  int32_t fitted = GetEquippedUpgradeLevel(id, upgrade);
  if (fitted < GetAvailableUpgradeLevel(id, upgrade)) {
    SetUpgradeLevel(id, upgrade, fitted + 1, false);  // already bought: fitting costs nothing
    return true;
  }
  if (fitted >= settings_.upgradeMaxLevel) return false;
  int32_t price = GetUpgradePrice(vehicle, upgrade, fitted + 1);
  if (playerData_.coins < price) return false;
  playerData_.coins -= price;
  stateChanged_ = true;
  // The bought level is set before the fitted one because the second call saves, and that save
  // must contain both levels and the reduced coins.
  SetAvailableUpgradeLevel(id, upgrade, fitted + 1);
  SetUpgradeLevel(id, upgrade, fitted + 1, true);
  return true;
}

bool GameManagerImpl::DowngradeVehicle(const std::string& vehicle, int upgrade) {
  int32_t fitted = GetEquippedUpgradeLevel(vehicle, upgrade);
  // Level 1 is the floor, so 2 can still drop to 1. The bought level is untouched, which makes
  // refitting free.
  if (fitted < 2) return false;
  SetUpgradeLevel(vehicle, upgrade, fitted - 1, false);
  return true;
}

void GameManagerImpl::SetUpgradeLevel(const std::string& vehicle, int upgrade, int32_t level, bool save) {
  SetStoredUpgradeLevel(playerData_.equippedUpgradeLevels, vehicle, upgrade, level);
  if (save) Save();
}

void GameManagerImpl::SetAvailableUpgradeLevel(const std::string& vehicle, int upgrade, int32_t level) {
  SetStoredUpgradeLevel(playerData_.availableUpgradeLevels, vehicle, upgrade, level);
}

}  // namespace cragway
