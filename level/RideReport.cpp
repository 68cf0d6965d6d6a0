/*
 * Turns an ended ride, or a level that failed to load, into one JSON object for the callback.
 * Update looks for a level manager each frame until it has one and then waits for its ride to end,
 * while ReportFailure is called from outside. Both share one flag, so whichever comes first is the
 * only report.
 */
#include "level/RideReport.h"

#include <cmath>

#include "core/GameManager.h"
#include "engine/core/GameObject.h"
#include "level/LevelManager.h"

using namespace engine;

namespace cragway {
namespace {

const char* ImprovementName(PlayerData::Score::Improvement i) {
  switch (i) {
    case PlayerData::Score::Improvement::Time: return "Time";
    case PlayerData::Score::Improvement::Distance: return "Distance";
    default: return "None";
  }
}

}  // namespace

nlohmann::ordered_json RideReport::Describe(const LevelManager& level) {
  nlohmann::ordered_json out;
  const Level* selected = GameManager::level();
  out["level"] = selected ? nlohmann::ordered_json(selected->identifier) : nlohmann::ordered_json(nullptr);
  out["reason"] = level.endReason;
  out["distance"] = static_cast<int32_t>(level.meters);
  // Rounded to hundredths: 41.256 seconds becomes 4125.6, rounds to 4126 and is written as 41.26.
  out["time"] = std::round(static_cast<double>(level.racingTime) * 100) / 100;
  out["coins"] = level.coins;
  // A level without a positive length reports 0 rather than dividing by it.
  out["progress"] = level.length > 0 ? static_cast<double>(level.meters / level.length) : 0.0;
  out["completed"] = level.completed;
  out["improvement"] = ImprovementName(level.improvement);
  return out;
}

void RideReport::ReportFailure(const std::string& scene) {
  if (reported_) return;
  reported_ = true;
  nlohmann::ordered_json out;
  const Level* selected = GameManager::level();
  out["level"] = selected ? nlohmann::ordered_json(selected->identifier) : nlohmann::ordered_json(nullptr);
  out["reason"] = "error";
  out["scene"] = scene;
  if (onRideOver) onRideOver(out);
}

void RideReport::Update() {
  if (reported_) return;
  LevelManager* level = level_.get();
  if (!level) {
    level = GameObject::FindObjectOfType<LevelManager>();
    level_.reset(level);
  }
  if (!level || level->playing() || level->endReason.empty()) return;
  // Set before the callback runs, so nothing the callback sets off can report a second time.
  reported_ = true;
  if (onRideOver) onRideOver(Describe(*level));
}

ENGINE_REGISTER_COMPONENT(RideReport)

}  // namespace cragway
