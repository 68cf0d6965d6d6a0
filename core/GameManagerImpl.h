/*
 * Declares the state behind the facade and the operations that change it. The catalog is read at
 * start, the choice of level and vehicle is made from it, and a ride then works on that choice and
 * on upgradeLevels_, its own copy of the equipped levels. Results flow back into playerData_, the
 * only member that Save writes to the file. Methods with a save argument leave the writing to the
 * caller when it is false.
 */
#pragma once

// The one component that owns the game state: catalog, profile, the choice
// of level and vehicle, currencies, timed offers, progression, saving and
// the state-changed announcement. Reached through the GameManager facade
// (GameManager.h), which creates it on first use.
//
// Progression rules (levels, vehicles, upgrades) are in
// GameManagerProgression.cpp; the rest in GameManagerImpl.cpp.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/GameServices.h"
#include "core/GameSettings.h"
#include "core/PlayerData.h"
#include "core/Price.h"
#include "engine/core/Component.h"
#include "engine/core/SceneIO.h"

namespace cragway {

// A forward declaration is enough, since the class appears here only behind pointers and
// references.
class VehicleIdentity;

// Where the menu opens after a ride.
enum class MenuTarget : int32_t { World = 0, NextLevel = 1, Garage = 2 };

using StateChangedHandler = std::function<void()>;
using LevelPrices = std::unordered_map<std::string, Price>;

// The engine drives it through the three hooks, and other code may rely on the catalog and the
// profile only after Awake. The choice, the level prices and the run flags last as long as the
// object and start anew with the next one.
class GameManagerImpl : public engine::Component {
  ENGINE_COMPONENT(GameManagerImpl)

  static constexpr int upgradeCount = 4;
  // Utility::DataFilePath turns this into the full path; another name would cut players off from
  // the profiles they already have.
  static constexpr const char* dataFileName = "data";

  // ---- hooks ----
  void Awake() override;     // loads the catalog and the profile
  void OnEnable() override;  // starts the end-of-frame announcement
  void Start() override;     // games-service sign-in on the first frame

  // ---- catalog and choice ----
  const GameSettings& settings() const { return settings_; }
  const Level* level() const { return level_ ? &*level_ : nullptr; }
  const engine::Prefab* vehiclePrefab() const;
  VehicleIdentity* vehicle() const;
  std::array<int32_t, upgradeCount> vehicleUpgradeLevels() const { return upgradeLevels_; }
  void SetVehicleUpgradeLevels(const std::array<int32_t, upgradeCount>& levels) { upgradeLevels_ = levels; }
  MenuTarget menuTarget() const { return menuTarget_; }
  void setMenuTarget(MenuTarget t) { menuTarget_ = t; }

  // ---- run flags ----
  bool ready() const { return ready_; }
  bool newProfile() const { return newProfile_; }
  bool playing() const { return playing_; }
  bool replaying() const { return replaying_; }

  // ---- the profile ----
  PlayerData& playerData() { return playerData_; }
  const std::string& dataFilePath() const { return dataFilePath_; }

  // ---- currencies ----
  void AddCoins(int32_t amount, bool save);
  void AddJams(int32_t amount, bool save);
  bool SpendJams(int32_t amount, bool save);
  bool ConvertJams(int32_t amount);

  // ---- timed offers (Unix seconds) ----
  int64_t CoinDoublerValidTime() const;
  bool DoubleCoins() const { return doubleCoins_; }
  // An absolute time, not a duration: an hour of doubling is the current Unix time plus 3600.
  void SetCoinDoublerValidTimestamp(int64_t timestamp) { playerData_.coinDoublerValidTimestamp = timestamp; }
  int64_t freeGiftWaitTime() const;
  void ConsumeFreeGift(int32_t gems);

  // ---- levels ----
  const Level* nextLevel();
  const Level* LastLevel() const;
  bool LevelsReordered();
  bool FirstLevelCompleted() const;
  void SelectLevel(const Level& level);
  std::optional<PlayerData::Score> GetBestScore(const std::optional<std::string>& level = std::nullopt) const;
  std::optional<Price> GetLevelPrice(const std::string& level) const;
  // Replaces the whole table, so a level that is missing from the new prices loses its old entry.
  void SetLevelPrices(const LevelPrices& prices) { levelsPrices_ = prices; }
  bool BuyLevel(const std::string& level);
  // bestScores is an optional that is read without a test, so it must hold a map by now, even if
  // an empty one.
  TextMap<PlayerData::Score> bestScores() const { return *playerData_.bestScores; }
  void setBestScores(const TextMap<PlayerData::Score>& scores);
  int64_t GetTotalDistance(const std::optional<std::string>& vehicle = std::nullopt) const;
  void CheckLevels();

  // ---- vehicles ----
  std::vector<std::string> unlockedVehicles() const { return *playerData_.unlockedVehicles; }
  // Takes the list as it stands, without an announcement, a save or a run of CheckVehicles.
  void setUnlockedVehicles(const std::vector<std::string>& v) { playerData_.unlockedVehicles = v; }
  bool IsVehicleUnlocked(const std::string& identifier) const;
  bool UnlockVehicle(const VehicleIdentity& vehicle, std::function<void()> before = {},
                     std::function<void(bool)> after = {});
  bool UnlockEarlyAccessVehicle(const VehicleIdentity& vehicle, std::function<void(bool)> callback = {});
  void AddVehicle(const std::string& identifier, bool save);
  void SelectVehicle(const engine::PrefabRef& vehicleTemplate);
  void CheckVehicles();

  // ---- upgrades (numbers 0..3, levels from 1) ----
  int32_t GetAvailableUpgradeLevel(const std::string& vehicle, int upgrade) const;
  int32_t GetEquippedUpgradeLevel(const std::string& vehicle, int upgrade) const;
  int32_t GetUpgradePrice(const VehicleIdentity& vehicle, int upgrade, int level) const;
  bool CanUpgrade(const VehicleIdentity& vehicle, int upgrade, int level) const;
  bool CanUpgradeAny(const VehicleIdentity& vehicle) const;
  bool IsUpgradeUnlocked(const VehicleIdentity& vehicle, int upgrade) const;
  bool UpgradeVehicle(const VehicleIdentity& vehicle, int upgrade);
  bool DowngradeVehicle(const std::string& vehicle, int upgrade);
  void SetUpgradeLevel(const std::string& vehicle, int upgrade, int32_t level, bool save);
  void SetAvailableUpgradeLevel(const std::string& vehicle, int upgrade, int32_t level);

  // ---- games service ----
  void Authenticate(bool silent);
  // Reaches the games service only when it is active and the player is signed in. A percentage of
  // 0 or less, or an empty achievement, is ignored; StartGame passes 100 for the achievements of
  // the vehicle and of the level's world.
  void ReportProgress(double percent, const std::string& achievement);

  // ---- rides ----
  std::string StartNewGame();
  // Returns the name of the chosen level, or an empty string when there is none.
  std::string StartGame();
  void RestartGame();
  // Books the ride on the level and vehicle selected at the moment of the call, so neither may be
  // changed between the ride and this call. Without a level the coins and the vehicle's distance
  // are still saved, but no best score is stored and nothing is uploaded.
  PlayerData::Score::Improvement SaveRide(const Guid& ride, const std::string& reason, int32_t coins,
                                          const PlayerData::Score& score, GhostBytesSource ghostBytes);

  // ---- persistence and events ----
  void Save();
  void StateChanged() { stateChanged_ = true; }
  // Adds a handler and calls it once at once; returns its id for removal.
  int AddStateChangedHandler(StateChangedHandler handler);
  void RemoveStateChangedHandler(int id);

 private:
  void Load();
  void RemoteAuthenticate(const std::string& authCode);
  engine::Routine AnnounceStateChanges();
  void Announce();
  int32_t LimitUpgradeLevel(const std::string& vehicle, int32_t level) const;
  int32_t StoredUpgradeLevel(const std::optional<TextMap<std::vector<int32_t>>>& map, const std::string& vehicle,
                             int upgrade) const;
  static void SetStoredUpgradeLevel(std::optional<TextMap<std::vector<int32_t>>>& map, const std::string& vehicle,
                                    int upgrade, int32_t level);
  std::string selectedVehicleIdentifier() const;

  // Keeps its default content when the catalog fails to load, so readers must allow for an empty
  // list of levels.
  GameSettings settings_;
  // Held by value, so the choice does not depend on the address of an entry in the catalog.
  std::optional<Level> level_;
  // An empty name stands for no vehicle.
  engine::PrefabRef vehiclePrefab_;
  // Levels count from 1, so each upgrade is at its lowest until the first game starts.
  std::array<int32_t, upgradeCount> upgradeLevels_{1, 1, 1, 1};
  PlayerData playerData_;
  // Becomes true when no games service is active or when a sign-in has answered, whether it
  // succeeded or failed.
  bool ready_ = false;
  bool playing_ = false;
  bool replaying_ = false;
  bool newProfile_ = false;
  MenuTarget menuTarget_ = MenuTarget::World;
  LevelPrices levelsPrices_;
  // Set at the start of Load, before the first Save needs it.
  std::string dataFilePath_;
  // A raw pointer: loading the catalog again or resizing that vector would leave it dangling, so
  // it has to be worked out anew after either.
  const Level* _nextLevel = nullptr;  // into settings_.levels
  bool _levelsReordered = false;
  bool doubleCoins_ = false;
  bool stateChanged_ = false;
  // Kept in order of subscription, which is also the order of the calls. Each handler is paired
  // with an id because std::function objects cannot be compared with each other for removal.
  std::vector<std::pair<int, StateChangedHandler>> onStateChanged_;
  static inline int nextHandlerId_ = 1;  // process-wide, so a stale subscription never matches a newer handler
};

}  // namespace cragway
