#pragma once

// Reports the first ride that ends (the --exit-after-ride option): once a
// level manager has ended and saved its ride, the ride's result goes to
// `onRideOver` once, as one JSON object:
//   {"level": "forest01", "reason": "finish", "distance": 300, "time": 41.26,
//    "coins": 1250, "progress": 1.0, "completed": true, "improvement": "Distance"}
// A level that could not be loaded whole is reported as
//   {"level": "forest01", "reason": "error", "scene": "forest01"}
// The component lives on an object kept across scene loads.

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace cragway {

class LevelManager;

class RideReport final : public engine::Component {
  ENGINE_COMPONENT(RideReport)

  std::function<void(const nlohmann::ordered_json&)> onRideOver;

  // The result of an ended ride.
  static nlohmann::ordered_json Describe(const LevelManager& level);

  bool reported() const { return reported_; }
  // A level (or the scene before it) that could not be loaded: reported, once,
  // as a ride of that level with the reason "error".
  void ReportFailure(const std::string& scene);
  void Update() override;

 private:
  engine::Ref<LevelManager> level_;
  bool reported_ = false;
};

}  // namespace cragway
