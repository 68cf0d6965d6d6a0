#pragma once

// A level's leaderboard with its three tabs (friends, country, global), as
// the menu's level summary and the ride's result panel show it. The rows
// come from the online client's board cache; while a board loads or after
// it failed, the network status (an animator with the flags "Visible" and
// "Failed") says so and offers a retry. The chosen tab is kept under
// "leaderboardScope" for the next run.

#include <memory>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Routine.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/Effects.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "online/Leaderboard.h"
#include "services/LocalizedBehaviour.h"

namespace cragway {

class LeaderboardScript final : public LocalizedBehaviour {
  ENGINE_COMPONENT(LeaderboardScript)

  // ---- set where the view is placed ----
  engine::Ref<engine::GameObject> rowPrefab;     // carries a LeaderboardRowScript
  engine::Ref<engine::GameObject> invitePrefab;  // the invitation row
  engine::Ref<engine::GameObject> tabsPanel;
  engine::Ref<engine::Animator> networkStatusAnimator;
  engine::Ref<engine::GameObject> contents;  // parent of the rows
  engine::Ref<engine::Button> countryTab;    // its image shows the flag
  // The picture on the country tab that shows the flag (null: the tab's own image).
  engine::Ref<engine::Image> countryFlag;
  engine::Ref<engine::Text> countryCode;     // shown instead of a flag
  engine::Ref<engine::Image> tabFriends, tabCountry, tabGlobal;
  engine::Ref<engine::Outline> tabCountryTextSelectedOutline, tabCountryTextGreyscaleOutline;
  std::shared_ptr<engine::Material> greyscaleMaterial;
  std::shared_ptr<engine::Sprite> defaultFlag;

  static constexpr const char* kFriends = "friends";
  static constexpr const char* kCountry = "country";
  static constexpr const char* kGlobal = "global";

  const std::string& level() const { return _level; }
  // Stores the level and shows its board.
  void setLevel(const std::string& level);
  const std::string& scope() const { return _scope; }
  // Stores the scope, styles the tabs and shows the board.
  void setScope(const std::string& scope);
  // A tab button: writes the scope, keeps it under "leaderboardScope" and clicks.
  void SetScope(const std::string& scope);
  // The stored scope, or "friends".
  static std::string preferredScope();
  // The view's sign-in button: the social sign-in behind the busy overlay.
  void Login();
  // Asks for the board again (the retry of the failure state).
  void Retry();

  // Shows the flag of a country code: "Flags/" + code, else the default flag
  // with the code as text.
  void ShowFlag(const std::string& code);
  // The picture of a country's flag; null when there is none.
  static std::shared_ptr<engine::Sprite> FlagOf(const std::string& code);

  // Handles a board the online client announces (or the view asked for).
  void OnStatusChanged(const Leaderboard& board);

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void OnLanguageChanged(LanguageService& service) override;

 private:
  void ShowLeaderboard();
  // Scrolls the rows, once laid out, so that the player's own row shows.
  engine::Routine ScrollToOwnRow(int generation);
  void StyleTabs();
  void Subscribe();
  void Unsubscribe();

  std::string _level;
  std::string _scope;
  bool started_ = false;
  int rowsGeneration_ = 0;  // counts the times the rows were rebuilt
  engine::Event<const Leaderboard&>::Id statusSubscription_ = 0;
  engine::Event<>::Id configurationSubscription_ = 0;
  engine::Ref<engine::Component> subscribedTo_;  // the client whose events are listened to
};

}  // namespace cragway
