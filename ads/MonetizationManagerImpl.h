#pragma once

// The one advertising component of a run: pacing of the post-roll and the
// showing of every placement through the advertising service in force.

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

  // Unscaled real seconds at which the last advertisement started; the
  // lowest float at first, so the first post-roll is always due.
  float lastImpression = std::numeric_limits<float>::lowest();
  // The advertising service's identifier of this game.
  std::string gameId = "cragway-desktop";

 private:
  bool initialized_ = false;
};

}  // namespace cragway
