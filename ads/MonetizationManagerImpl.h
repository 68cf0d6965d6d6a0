#pragma once

// The one advertising component of a run: pacing of the post-roll and the
// showing of every placement through the advertising service in force.

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "engine/core/Component.h"

namespace cragway {

class MonetizationManagerImpl : public engine::Component {
  ENGINE_COMPONENT(MonetizationManagerImpl)

 public:
  void Reflect(engine::Fields& f) override;

  void Initialize();
  bool Pace(const std::string& placement) const;
  bool IsReady(const std::string& placement) const;
  void Show(const std::string& placement, std::function<void(bool)> callback);
  // An advertisement has started and not finished yet (the scenes below
  // leave the keys to it meanwhile).
  bool showing() const { return showing_ > 0; }
  // The keys belong to the advertisement: it is on show, or it ended in this
  // frame (the key that skipped it must not act on the scene below too).
  bool keysTaken() const;

  // Unscaled real seconds at which the last advertisement started; the
  // lowest float at first, so the first post-roll is always due.
  float lastImpression = std::numeric_limits<float>::lowest();
  // The advertising service's identifier of this game: the setting
  // kGameIdSetting of the settings store, this value when it is not set.
  std::string gameId = "cragway-desktop";
  static constexpr const char* kGameIdSetting = "AdvertisingGameId";

 private:
  bool initialized_ = false;
  int showing_ = 0;
  uint64_t finishFrame_ = 0;
};

}  // namespace cragway
