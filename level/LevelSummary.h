#pragma once

// The menu's summary of the selected level: its name in upper case, the best
// distance and time, the level's leaderboard and the cup filled to the best
// progress. Refreshed each time the panel is shown and on a language change.
//
// The leaderboard view and the level cup come with the menus; they are
// reached through the two small interfaces below, which they implement.

#include <optional>
#include <string>

#include "core/GameSettings.h"
#include "core/PlayerData.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/ui/Text.h"
#include "services/LocalizedBehaviour.h"

namespace cragway {

// A leaderboard view that shows one level's board.
class ILevelLeaderboardView {
 public:
  virtual ~ILevelLeaderboardView() = default;
  virtual void SetLevel(const std::string& level) = 0;
};

// A picture filled to a progress of 0..1 (the level cup).
class IProgressMask {
 public:
  virtual ~IProgressMask() = default;
  virtual void SetProgress(float progress) = 0;
};

class LevelSummary final : public LocalizedBehaviour {
  ENGINE_COMPONENT(LevelSummary)

  // ---- authored ----
  engine::Ref<engine::GameObject> leaderboard;  // carries an ILevelLeaderboardView
  engine::Ref<engine::Text> title, distance, time;
  engine::Ref<engine::GameObject> cupMask;  // carries an IProgressMask

  // Fills the panel for `level` with the player's best score on it (none:
  // nothing driven yet, shown as 0).
  void Show(const Level& level, const std::optional<PlayerData::Score>& best);

  void Reflect(engine::Fields& f) override;
  void OnEnable() override;
  void OnLanguageChanged(LanguageService& service) override;

 private:
  // The game manager's selected level and its best score.
  void ShowSelected();
};

}  // namespace cragway
