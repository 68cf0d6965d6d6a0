// The service's JSON form and the text form of a ride score.
#include <charconv>
#include <cmath>

#include "core/JsonValues.h"
#include "core/PlayerData.h"

namespace cragway {

const PlayerData::Score PlayerData::Score::NONE{};

namespace {

// Progress and time accept integers as well as fractions (a whole-numbered
// value often arrives as an integer); distance and rank accept fractions,
// truncated. Other JSON types read as absent.
template <class J>
void ReadScore(PlayerData::Score& s, const J& object) {
  s.Progress = json_values::Float(object, PlayerData::Score::ProgressKey);
  s.Completed = json_values::Bool(object, PlayerData::Score::CompletedKey);
  s.Distance = json_values::Int(object, PlayerData::Score::DistanceKey);
  s.Time = json_values::Float(object, PlayerData::Score::TimeKey);
  s.UpdateRank(object);
}

template <class J>
void ReadRank(PlayerData::Score& s, const J& object) {
  s.Rank = json_values::Int(object, PlayerData::Score::RankKey);
  s.Flag = json_values::Bool(object, PlayerData::Score::FlagKey);
}

// Shortest text that reads back as the same float ("95.4", "1", "0.25").
std::string FloatText(float v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("NaN");
}

// The double with the float's shortest decimal form, so that 95.4f goes on
// the wire as 95.4 rather than 95.40000152587891.
double WireFloat(float v) {
  if (!std::isfinite(v)) return 0;
  std::string text = FloatText(v);
  double d = 0;
  std::from_chars(text.data(), text.data() + text.size(), d);
  return d;
}

}  // namespace

PlayerData::Score::Score(const nlohmann::json& object) { ReadScore(*this, object); }
PlayerData::Score::Score(const nlohmann::ordered_json& object) { ReadScore(*this, object); }

void PlayerData::Score::UpdateRank(const nlohmann::json& object) { ReadRank(*this, object); }
void PlayerData::Score::UpdateRank(const nlohmann::ordered_json& object) { ReadRank(*this, object); }

nlohmann::ordered_json PlayerData::Score::ToDictionary() const {
  nlohmann::ordered_json d = nlohmann::ordered_json::object();
  d[ProgressKey] = WireFloat(Progress);
  d[CompletedKey] = Completed;
  d[DistanceKey] = Distance;
  d[TimeKey] = WireFloat(Time);
  return d;
}

std::string PlayerData::Score::ToString() const {
  return "Distance: " + std::to_string(Distance) + ", Time: " + FloatText(Time) +
         ", Completed: " + (Completed ? "True" : "False");
}

}  // namespace cragway
