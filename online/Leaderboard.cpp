/*
 * Turns the service's leaderboard JSON into a LeaderboardAnswer, or into one error text when a
 * required entry is missing or has the wrong type. LeaderboardAnswer::Read walks the answer
 * through ReadRow and ReadGhost, which fetch entries with the small typed readers above them.
 * Those readers throw Bad and Read catches it, so a caller gets either the whole answer or none of
 * it. The `where` text handed down the calls names the place in the error.
 */
#include "online/Leaderboard.h"

#include <algorithm>

#include "online/DictionaryExtention.h"

namespace cragway {
namespace {

using Map = nlohmann::ordered_json;
using D = DictionaryExtention;

// Reading stops at the first entry that breaks the protocol; the message
// names it.
struct Bad {
  std::string what;
};

// The reference points into `map`, so it lasts only as long as the answer does. With `where` as
// "row 3", a missing nick is reported as: row 3 has no "nick".
const Map& Entry(const Map& map, const char* key, const std::string& where) {
  if (!map.is_object() || !map.contains(key)) throw Bad{where + " has no \"" + key + "\""};
  return map[key];
}

std::string Text(const Map& map, const char* key, const std::string& where) {
  const Map& v = Entry(map, key, where);
  if (!v.is_string()) throw Bad{where + "'s \"" + key + "\" is not a text"};
  return v.get<std::string>();
}

// An optional text: none when absent; any other JSON type than a string
// counts as none.
std::optional<std::string> OptionalText(const Map& map, const char* key) { return D::GetText(map, key); }

const Map& Number(const Map& map, const char* key, const std::string& where) {
  const Map& v = Entry(map, key, where);
  if (!v.is_number()) throw Bad{where + "'s \"" + key + "\" is not a number"};
  return v;
}
// Number is called only to throw on a wrong type; GetInt then converts, so 12.5 becomes 12 and a
// value beyond 32 bits is clamped.
int32_t Int(const Map& map, const char* key, const std::string& where) {
  Number(map, key, where);
  return D::GetInt(map, key, 0);
}
float Float(const Map& map, const char* key, const std::string& where) {
  return static_cast<float>(Number(map, key, where).get<double>());
}

bool Truth(const Map& map, const char* key, const std::string& where) {
  const Map& v = Entry(map, key, where);
  if (!v.is_boolean()) throw Bad{where + "'s \"" + key + "\" is not a truth value"};
  return v.get<bool>();
}
// Only absence gives the default: an entry that is present but null, or a text, still throws.
bool OptionalTruth(const Map& map, const char* key, bool defaultValue, const std::string& where) {
  if (!map.contains(key)) return defaultValue;
  return Truth(map, key, where);
}

// "avatarUrl" when present; "avatarBackground" always: red, green and blue
// from 0 to 1 as the first three elements, alpha 1.
void SetAvatarDetails(IAvatarDetails& target, const Map& map, const std::string& where) {
  if (map.contains("avatarUrl")) target.SetAvatarUrl(OptionalText(map, "avatarUrl"));
  const Map& bg = Entry(map, "avatarBackground", where);
  if (!bg.is_array() || bg.size() < 3 || !bg[0].is_number() || !bg[1].is_number() || !bg[2].is_number())
    throw Bad{where + "'s \"avatarBackground\" is not three numbers"};
  // Channels out of range are pulled in rather than refused: [1.5, 0.5, -1] gives red 1, green 0.5
  // and blue 0. Elements after the third are ignored.
  auto channel = [&](size_t i) { return std::clamp(static_cast<float>(bg[i].get<double>()), 0.0f, 1.0f); };
  target.SetAvatarBackgroundColor(Color{channel(0), channel(1), channel(2), 1.0f});
}

Leaderboard::Row ReadRow(const Map& row, const std::string& where) {
  if (!row.is_object()) throw Bad{where + " is not an object"};
  Leaderboard::Row r;
  r.rank = Int(row, "rank", where);
  r.nick = Text(row, "nick", where);
  r.distance = Int(row, "distance", where);
  r.time = Float(row, "time", where);
  r.highlighted = Truth(row, "highlighted", where);
  r.vehicle = OptionalText(row, "vehicle");
  r.finished = OptionalTruth(row, "finished", false, where);
  SetAvatarDetails(r, row, where);
  // A null ghost counts as no ghost. One that is present must be complete: a ride without its
  // address fails the row, and with it the whole answer.
  if (row.contains("ghost") && !row["ghost"].is_null()) {
    const Map& ghost = row["ghost"];
    if (!ghost.is_object()) throw Bad{where + "'s \"ghost\" is not an object"};
    auto guid = engine::nrbf::Guid::Parse(Text(ghost, "ride", where + "'s ghost"));
    if (!guid) throw Bad{where + "'s ghost's \"ride\" is not a GUID"};
    r.ghostRide = *guid;
    r.ghostUrl = Text(ghost, "url", where + "'s ghost");
    if (ghost.contains("progress")) r.ghostProgress = std::clamp(Float(ghost, "progress", where + "'s ghost"), 0.0f, 1.0f);
  }
  return r;
}

GhostMetadata ReadGhost(const Map& ghost) {
  const std::string where = "the ghost";
  if (!ghost.is_object()) throw Bad{"\"ghost\" is not an object"};
  GhostMetadata m;
  m.level = Text(ghost, "level", where);
  const std::string ride = Text(ghost, "ride", where);
  auto guid = engine::nrbf::Guid::Parse(ride);
  if (!guid) throw Bad{"the ghost's \"ride\" is not a GUID"};
  m.ride = *guid;
  m.url = Text(ghost, "url", where);
  m.distance = Int(ghost, "distance", where);
  m.time = Float(ghost, "time", where);
  if (ghost.contains("progress")) m.progress = Float(ghost, "progress", where);
  m.nick = OptionalText(ghost, "nick");
  m.id = OptionalText(ghost, "id");
  m.personalBest = OptionalTruth(ghost, "personalBest", false, where);
  // The player's own best needs no avatar entries, so personalBest has to be read before this
  // point.
  if (!m.personalBest) SetAvatarDetails(m, ghost, where);
  return m;
}

}  // namespace

std::optional<LeaderboardAnswer> LeaderboardAnswer::Read(const Map& answer, std::string& error) {
  try {
    if (!answer.is_object()) throw Bad{"the answer is not an object"};
    LeaderboardAnswer out;
    Leaderboard& board = out.leaderboard;
    board.level = Text(answer, "level", "the leaderboard");
    board.scope = Text(answer, "scope", "the leaderboard");
    board.status = Leaderboard::Status::Ready;
    board.country = OptionalText(answer, "country");
    const Map& rows = Entry(answer, "rows", "the leaderboard");
    if (!rows.is_array()) throw Bad{"the leaderboard's \"rows\" is not an array"};
    std::vector<Leaderboard::Row> read;
    read.reserve(rows.size());
    // Errors count rows from 1, so the entry at index 0 is "row 1". One bad row throws and drops
    // the rows read before it.
    for (size_t i = 0; i < rows.size(); ++i) read.push_back(ReadRow(rows[i], "row " + std::to_string(i + 1)));
    board.rows = std::move(read);
    // A rank that is not an object is dropped silently, while a ghost that is neither absent nor
    // null must pass ReadGhost.
    if (const Map* rank = D::GetObject(answer, "rank")) out.rank = *rank;
    if (answer.contains("ghost") && !answer["ghost"].is_null()) out.ghost = ReadGhost(answer["ghost"]);
    return out;
  } catch (const Bad& bad) {
    error = bad.what;
    return std::nullopt;
  }
}

}  // namespace cragway
