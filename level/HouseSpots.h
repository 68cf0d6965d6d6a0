#pragma once

// The desktop's advertising service: spots the game makes from its own
// content, with no network and nothing tracked. A spot replays a ride bundled
// with the game (ridden by the autopilot when the game was built) of a
// vehicle the player does not own yet or of a world not reached yet, with a
// caption and a button to that vehicle or world; when the player owns
// everything it shows the next level. Rewarded spots run kRewardedSeconds and
// count as finished only when watched to the end (skipping is allowed after
// kSkipAfter seconds and gives nothing); the post-roll can be closed after
// kCloseAfter seconds.

#include <optional>
#include <string>
#include <vector>

#include "ads/AdvertisingService.h"
#include "ads/SpotLink.h"
#include "engine/core/Object.h"
#include "level/HouseSpotView.h"

namespace cragway {

// One bundled ride: spots/<vehicle>@<level>.ghost of the generated assets.
struct HouseSpotRide {
  std::string vehicle;
  std::string level;
  std::string world;
  std::string path;
};

// What a spot shows and where its button leads.
struct HouseSpot {
  HouseSpotRide ride;
  SpotLink link;
};

class HouseSpots final : public IAdvertisingService {
 public:
  static constexpr float kRewardedSeconds = 15;
  static constexpr float kSkipAfter = 5;
  static constexpr float kPostRollSeconds = 10;
  static constexpr float kCloseAfter = 3;

  // Rides are read from `directory` (default: the generated assets' "spots").
  explicit HouseSpots(std::string directory = DefaultDirectory());
  static std::string DefaultDirectory();

  // The bundled rides whose level and vehicle the catalog knows, read once.
  const std::vector<HouseSpotRide>& rides();
  // The spot for the player's state now (the next one in turn), or nothing
  // when no ride is bundled.
  std::optional<HouseSpot> Choose();
  // The spot on show, if any.
  HouseSpotView* open() const;

  bool isSupported() const override { return true; }
  void Initialize(const std::string& gameId, bool testMode) override;
  bool IsReady(const std::string& placement) override;
  bool HasVideo(const std::string& placement) override { return IsReady(placement); }
  void ShowVideo(const std::string& placement, std::function<void()> onStart,
                 std::function<void(ShowResult)> onFinish) override;

 private:
  std::vector<HouseSpot> Candidates();
  std::string directory_;
  std::optional<std::vector<HouseSpotRide>> rides_;
  size_t turn_ = 0;
  engine::Ref<HouseSpotView> open_;
};

}  // namespace cragway
