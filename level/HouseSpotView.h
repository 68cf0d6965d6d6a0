#pragma once

// One house spot on screen: a full-screen replay of a bundled ride, drawn by
// its own camera far from every scene (so nothing of the level or the menu
// shows in it and nothing of the spot reaches their physics) into a picture
// that covers the screen above every interface of the scenes, with the
// caption, the count-down, the skip or close button and the button to the
// vehicle or world it shows. It runs on unscaled time, so a paused ride
// does not stop it. It lives across scene loads until it ends.

#include <functional>
#include <vector>

#include "ads/AdvertisingService.h"
#include "ads/SpotLink.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "ghosts/GhostFile.h"

namespace cragway {

// The spot's picture in its interface: what the spot's camera drew.
class HouseSpotPicture final : public engine::Graphic {
  ENGINE_COMPONENT(HouseSpotPicture)

  std::shared_ptr<engine::RenderTexture> texture;
  engine::Texture* mainTexture() const override { return texture.get(); }
};

class HouseSpotView final : public engine::Component {
  ENGINE_COMPONENT(HouseSpotView)

 public:
  // The layer only the spot's camera draws.
  static constexpr int kLayer = 30;
  // Where the spot's world lies, far below every level and the menu.
  static constexpr float kDepthOffset = -20000;

  struct Setup {
    SpotLink link;
    std::string vehicle;  // the ride's vehicle identifier
    std::string world;    // the ride's world (its colours)
    std::string caption;  // localized
    std::string action;   // the button's localized caption
    bool rewarded = true;
    float duration = 15;
    float skipAfter = 5;  // the skip (rewarded) or close (post-roll) button appears then
    std::function<void(ShowResult)> onFinish;
  };

  // Builds the spot for `ride` (a valid track). False, with nothing left
  // on screen, when the vehicle cannot be drawn.
  bool Begin(Setup setup, GhostFile ride);

  // Ends the spot early: skipped (no reward), or finished when its time is up.
  void Skip();
  // The button to the vehicle or world: the wish goes to the menu, the spot ends.
  void Open();

  float elapsed() const { return elapsed_; }
  bool skipShown() const;
  bool ended() const { return ended_; }
  // Where the replayed chassis is now (spot world coordinates).
  engine::Vec3 vehiclePosition() const;
  engine::Button* skipButton() const { return skip_.get(); }
  // What the spot's camera draws into (the window's size).
  const engine::RenderTexture* picture() const { return picture_.get(); }
  engine::Button* actionButton() const { return action_.get(); }

  void Update() override;
  void OnDestroy() override;

 private:
  struct Key {
    float time;
    engine::Vec2 position;
    float rotation;
  };
  // A moving part of the vehicle, placed relative to the chassis.
  struct Part {
    engine::Ref<engine::Transform> transform;
    engine::Vec2 offset;   // from the chassis at rest
    float rotation = 0;    // at rest, relative to the chassis
    float wheelRadius = 0; // > 0: a wheel, turned as the vehicle moves
  };

  void Decode(GhostFile& ride);
  Key PoseAt(float t) const;
  bool BuildVehicle(engine::GameObject& root, const std::string& vehicle);
  void BuildGround(engine::GameObject& root);
  void BuildCanvas();
  void Place(float t);
  float CameraHeight(const Key& pose) const;
  void FollowWindowSize();
  void End(ShowResult result);

  Setup setup_;
  std::vector<Key> keys_;
  std::vector<Part> parts_;
  float groundBelowChassis_ = 0.9f;  // rest height of the chassis above the ground
  float travelled_ = 0;
  float elapsed_ = 0;
  bool ended_ = false;
  engine::Vec2 chassis_;
  float cameraY_ = 0;
  uint64_t startFrame_ = 0;
  engine::Ref<engine::GameObject> canvas_;
  engine::Ref<engine::Transform> camera_;
  engine::Ref<engine::Button> skip_;
  engine::Ref<engine::Button> action_;
  engine::Ref<engine::Text> countdown_;
  engine::Ref<engine::Text> skipCaption_;
  engine::Ref<engine::RectTransform> progress_;
  std::shared_ptr<engine::RenderTexture> picture_;
  engine::Ref<HouseSpotPicture> pictureView_;
};

}  // namespace cragway
