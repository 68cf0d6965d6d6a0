#pragma once

// One row of a leaderboard: rank, avatar, nick, vehicle icon and result,
// the player's own row in the highlight colour, and a race button for a
// ride whose ghost the service keeps (the ghost then rides beside the
// player in the level's next ride).

#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "online/Leaderboard.h"

namespace cragway {

class LeaderboardRowScript final : public engine::Component {
  ENGINE_COMPONENT(LeaderboardRowScript)

  // ---- set where the row template is made ----
  engine::Ref<engine::Image> background;
  engine::Color normalColor{0.12f, 0.21f, 0.17f, 0.9f};
  engine::Color highlightedColor{0.93f, 0.62f, 0.16f, 0.95f};
  engine::Ref<engine::GameObject> rankPanel;
  engine::Ref<engine::Text> rankText;
  engine::Ref<engine::Image> avatarImage;
  engine::Ref<engine::Image> avatarBackground;
  engine::Ref<engine::Text> nickText;
  engine::Ref<engine::Text> distanceText;
  engine::Ref<engine::Text> timeText;
  engine::Ref<engine::Image> vehicleImage;
  engine::Ref<engine::Button> raceButton;
  engine::Ref<engine::Text> raceCaption;

  // The level of the row's board (set before the row).
  std::string level;

  const Leaderboard::Row& row() const { return _row; }
  // Fills the row.
  void setRow(const Leaderboard::Row& row);
  // The race button: the row's ghost becomes the level's ghost for the next ride.
  void Race();
  // The picture of a vehicle's icon (its descriptor's `icon`); null when
  // the vehicle or its picture is unknown.
  static std::shared_ptr<engine::Sprite> VehicleIcon(const std::string& vehicle);

  void Reflect(engine::Fields& f) override;
  void Awake() override;

 private:
  enum class RaceState { None, Offered, Fetching, Chosen, Failed };
  void ShowRaceState(RaceState state);

  Leaderboard::Row _row;
  RaceState raceState_ = RaceState::None;
};

}  // namespace cragway
