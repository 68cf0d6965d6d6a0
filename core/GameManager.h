/*
 * Gives the rest of the game static access to the manager, so callers need not find or hold the
 * component. Calls pass through instance() to GameManagerImpl, while the identity and plain
 * balance accessors reach straight into its PlayerData through data(); those setters neither save
 * nor mark the state as changed, so a caller that wants either follows up with Save or
 * StateChanged. State-changed handlers are held through a move-only subscription object that takes
 * its handler out again when it dies.
 */
#pragma once

// The static facade of the game state. Every call forwards to the one
// GameManagerImpl, created on first use (which loads the catalog and the
// profile). Main thread only.

#include <utility>

#include "core/GameManagerImpl.h"
#include "core/ManagerWrapper.h"

namespace cragway {

// ManagerWrapper supplies instance() and HasInstance(); the second lets a subscription ask for the
// manager without creating it.
class GameManager : public ManagerWrapper<GameManagerImpl, GameManagerImpl> {
 public:
  using MenuTarget = cragway::MenuTarget;
  using StateChangedHandler = cragway::StateChangedHandler;

  // A subscription to the state-changed event; unsubscribes when reset or
  // destroyed (without recreating the manager during shutdown).
  class StateChangedSubscription {
   public:
    // Holds no handler: id 0 stands for none, since the manager counts its ids from 1.
    StateChangedSubscription() = default;
    // Moving leaves 0 behind, so two subscriptions never hold the same id and a handler is removed
    // once.
    StateChangedSubscription(StateChangedSubscription&& o) noexcept : id_(std::exchange(o.id_, 0)) {}
    StateChangedSubscription& operator=(StateChangedSubscription&& o) noexcept {
      if (this != &o) {
        // Drops the handler held so far before taking the new id; otherwise it would stay
        // registered with nobody left to remove it.
        reset();
        id_ = std::exchange(o.id_, 0);
      }
      return *this;
    }
    ~StateChangedSubscription() { reset(); }
    void reset();
    // False after reset() or a move away, and from the start for an empty handler, for which the
    // manager returns 0.
    bool active() const { return id_ != 0; }

   private:
    friend class GameManager;
    // Private, so ids come from SubscribeOnStateChanged; a made-up id could remove a handler that
    // belongs to somebody else.
    explicit StateChangedSubscription(int id) : id_(id) {}
    int id_ = 0;
  };

  // ---- catalog and choice ----
  static const GameSettings& settings() { return instance().settings(); }
  // Null until a level is chosen. It points to the manager's own copy, so do not keep it across a
  // change of level.
  static const Level* level() { return instance().level(); }
  static const engine::Prefab* vehiclePrefab() { return instance().vehiclePrefab(); }
  // The component sits on the prefab's root, not on a vehicle in the scene, so a change to it
  // would reach the template. Null without a selected vehicle or when the root has no such
  // component.
  static VehicleIdentity* vehicle() { return instance().vehicle(); }
  // The upgrade levels of the selected vehicle, as the ride uses and reports them.
  static std::array<int32_t, 4> vehicleUpgradeLevels() { return instance().vehicleUpgradeLevels(); }
  // Replaces them until the next game starts (a television ride uses level 7).
  static void SetVehicleUpgradeLevels(const std::array<int32_t, 4>& levels) { instance().SetVehicleUpgradeLevels(levels); }
  static MenuTarget menuTarget() { return instance().menuTarget(); }
  static void setMenuTarget(MenuTarget t) { instance().setMenuTarget(t); }

  // ---- run flags ----
  static bool ready() { return instance().ready(); }
  // True when loading gave no profile data at start, which covers a missing file as well as one
  // that could not be read.
  static bool newProfile() { return instance().newProfile(); }
  static bool playing() { return instance().playing(); }
  static bool replaying() { return instance().replaying(); }

  // ---- identity ----
  static Guid playerUuid() { return data().guid; }
  static void setPlayerUuid(const Guid& g) { data().guid = g; }
  static Guid deviceUuid() { return data().deviceUuid; }
  static int64_t playerId() { return data().playerId; }
  static void setPlayerId(int64_t id) { data().playerId = id; }
  static std::optional<std::string> invite() { return data().invite; }
  static void setInvite(std::optional<std::string> v) { data().invite = std::move(v); }
  static std::optional<std::string> nick() { return data().nick; }
  static void setNick(std::optional<std::string> v) { data().nick = std::move(v); }
  static std::optional<std::string> playerCountry() { return data().country; }
  static void setPlayerCountry(std::optional<std::string> v) { data().country = std::move(v); }
  // Cleared in Awake after loading, so a stored value does not carry over from an earlier run.
  static bool isPlayerUnderage() { return data().underage; }

  // ---- currencies (coins/jams: plain balance, no event, no save) ----
  static int32_t coins() { return data().coins; }
  static void setCoins(int32_t v) { data().coins = v; }
  static int32_t jams() { return data().jams; }
  static void setJams(int32_t v) { data().jams = v; }
  // With save false the amount stays in memory until a later Save, which lets several changes
  // share one write.
  static void AddCoins(int32_t amount, bool save) { instance().AddCoins(amount, save); }
  static void AddJams(int32_t amount, bool save) { instance().AddJams(amount, save); }
  // Takes nothing and returns false when the balance is too small: 5 jams cannot pay 6, but they
  // can pay 5 and leave 0.
  static bool SpendJams(int32_t amount, bool save) { return instance().SpendJams(amount, save); }
  // Exchanges jams for coins at the configured coinsPerGem rate and saves; with too few jams both
  // balances stay as they were.
  static bool ConvertJams(int32_t amount) { return instance().ConvertJams(amount); }

  // ---- timed offers ----
  static int64_t CoinDoublerValidTime() { return instance().CoinDoublerValidTime(); }
  // A stored flag, not a look at the clock: it is worked out when a game starts or restarts and
  // when a change is announced, so it can differ from CoinDoublerValidTime() in between.
  static bool DoubleCoins() { return instance().DoubleCoins(); }
  // Stores the time only. DoubleCoins() follows at the next announcement or game start, so call
  // StateChanged to have it take effect this frame.
  static void SetCoinDoublerValidTimestamp(int64_t t) { instance().SetCoinDoublerValidTimestamp(t); }
  static int64_t freeGiftWaitTime() { return instance().freeGiftWaitTime(); }
  // Does not look at freeGiftWaitTime() itself; the caller checks that the wait is over.
  static void ConsumeFreeGift(int32_t gems) { instance().ConsumeFreeGift(gems); }

  // ---- levels ----
  static const Level* nextLevel() { return instance().nextLevel(); }
  static const Level* LastLevel() { return instance().LastLevel(); }
  static bool LevelsReordered() { return instance().LevelsReordered(); }
  static bool FirstLevelCompleted() { return instance().FirstLevelCompleted(); }
  static void SelectLevel(const Level& l) { instance().SelectLevel(l); }
  static std::optional<Price> GetLevelPrice(const std::string& l) { return instance().GetLevelPrice(l); }
  static void SetLevelPrices(const LevelPrices& p) { instance().SetLevelPrices(p); }
  static bool BuyLevel(const std::string& l) { return instance().BuyLevel(l); }
  // Returns a copy, so edits to it change nothing until they are handed to setBestScores.
  static TextMap<PlayerData::Score> bestScores() { return instance().bestScores(); }
  static void setBestScores(const TextMap<PlayerData::Score>& s) { instance().setBestScores(s); }
  static std::optional<PlayerData::Score> GetBestScore(const std::optional<std::string>& l = std::nullopt) {
    return instance().GetBestScore(l);
  }
  static int64_t GetTotalDistance(const std::optional<std::string>& v = std::nullopt) {
    return instance().GetTotalDistance(v);
  }

  // ---- vehicles ----
  static std::vector<std::string> unlockedVehicles() { return instance().unlockedVehicles(); }
  static void setUnlockedVehicles(const std::vector<std::string>& v) { instance().setUnlockedVehicles(v); }
  static bool IsVehicleUnlocked(const std::string& id) { return instance().IsVehicleUnlocked(id); }
  static bool UnlockVehicle(const VehicleIdentity& v, std::function<void()> before = {},
                            std::function<void(bool)> after = {}) {
    return instance().UnlockVehicle(v, std::move(before), std::move(after));
  }
  static bool UnlockEarlyAccessVehicle(const VehicleIdentity& v, std::function<void(bool)> callback = {}) {
    return instance().UnlockEarlyAccessVehicle(v, std::move(callback));
  }
  static void AddVehicle(const std::string& id, bool save) { instance().AddVehicle(id, save); }
  static void SelectVehicle(const engine::PrefabRef& t) { instance().SelectVehicle(t); }
  // Builds a reference from the prefab's name, so the selection rests on that name and not on the
  // object passed in.
  static void SelectVehicle(const engine::Prefab& t) { instance().SelectVehicle(engine::PrefabRef{t.name()}); }

  // ---- upgrades ----
  static int32_t GetAvailableUpgradeLevel(const std::string& v, int u) { return instance().GetAvailableUpgradeLevel(v, u); }
  static int32_t GetEquippedUpgradeLevel(const std::string& v, int u) { return instance().GetEquippedUpgradeLevel(v, u); }
  static int32_t GetUpgradePrice(const VehicleIdentity& v, int u, int level) { return instance().GetUpgradePrice(v, u, level); }
  static bool CanUpgrade(const VehicleIdentity& v, int u, int level) { return instance().CanUpgrade(v, u, level); }
  static bool CanUpgradeAny(const VehicleIdentity& v) { return instance().CanUpgradeAny(v); }
  static bool IsUpgradeUnlocked(const VehicleIdentity& v, int u) { return instance().IsUpgradeUnlocked(v, u); }
  static bool UpgradeVehicle(const VehicleIdentity& v, int u) { return instance().UpgradeVehicle(v, u); }
  static bool DowngradeVehicle(const std::string& v, int u) { return instance().DowngradeVehicle(v, u); }
  static void SetUpgradeLevel(const std::string& v, int u, int32_t level, bool save) {
    instance().SetUpgradeLevel(v, u, level, save);
  }
  static void SetAvailableUpgradeLevel(const std::string& v, int u, int32_t level) {
    instance().SetAvailableUpgradeLevel(v, u, level);
  }

  // ---- games service ----
  static void Authenticate(bool silent) { instance().Authenticate(silent); }

  // ---- rides ----
  // Each returns the scene to load.
  static std::string StartNewGame() { return instance().StartNewGame(); }
  static std::string StartGame() { return instance().StartGame(); }
  // Keeps the level, vehicle and upgrade levels of the running game and only works out afresh
  // whether coins are doubled.
  static void RestartGame() { instance().RestartGame(); }
  static PlayerData::Score::Improvement SaveRide(const Guid& ride, const std::string& reason, int32_t coins,
                                                 const PlayerData::Score& score, GhostBytesSource ghostBytes) {
    return instance().SaveRide(ride, reason, coins, score, std::move(ghostBytes));
  }

  // ---- persistence and events ----
  static void Save() { instance().Save(); }
  // Only marks the state; many marks within a frame lead to a single announcement.
  static void StateChanged() { instance().StateChanged(); }
  // Event OnStateChanged: the handler is called once at once, then at the
  // end of every frame in which the state changed.
  [[nodiscard]] static StateChangedSubscription SubscribeOnStateChanged(StateChangedHandler handler) {
    // The handler stays registered as long as the returned object lives; dropping the result would
    // remove it right after its first call.
    return StateChangedSubscription(instance().AddStateChangedHandler(std::move(handler)));
  }

 private:
  // A live reference, not a copy. Its first use may create the manager and so load the profile.
  static PlayerData& data() { return instance().playerData(); }
};

}  // namespace cragway
