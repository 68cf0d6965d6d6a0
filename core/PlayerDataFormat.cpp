/*
 * Converts a player profile to and from an object stream in the .NET binary format. Write
 * describes the profile and score classes with ProfileInfo and ScoreInfo, turns each member into a
 * Value through a Builder and serializes the finished document. Read parses the stream and fetches
 * members by name through a View. Writing therefore depends on member order and reading on member
 * names, and both must agree with the class descriptions. An absent collection is stored as null
 * and comes back absent, distinct from an empty one.
 */
#include "core/PlayerDataFormat.h"

#include "engine/nrbf/DotNet.h"
#include "engine/nrbf/Reader.h"
#include "engine/nrbf/SerializationError.h"
#include "engine/nrbf/Writer.h"

namespace cragway::PlayerDataFormat {
namespace {

using namespace engine::nrbf;

// Uses the same class and library names as ScoreInfo; the two must stay equal, or the map's value
// type would name another class than the scores stored in it.
const TypeRef& ScoreType() {
  static const TypeRef type = TypeRef::UserClass(std::string(kScoreClassName), std::string(kStoredLibraryName));
  return type;
}

// Members are initialized in declaration order, so text must stay first: the types below it are
// built from it.
struct Types {
  TypeRef text = TypeRef::String();
  TypeRef textList = TypeRef::ListOf(text);
  TypeRef levels = TypeRef::DictionaryOf(text, TypeRef::PrimitiveArray(PrimitiveType::Int32));
  TypeRef temperatures = TypeRef::DictionaryOf(text, TypeRef::PrimitiveArray(PrimitiveType::Int64));
  TypeRef int32Map = TypeRef::DictionaryOf(text, TypeRef::Primitive(PrimitiveType::Int32));
  TypeRef int64Map = TypeRef::DictionaryOf(text, TypeRef::Primitive(PrimitiveType::Int64));
  TypeRef scores = TypeRef::DictionaryOf(text, ScoreType());
};

// Built once, on the first call, and shared by ProfileInfo and Map.
const Types& TypeNames() {
  static const Types types;
  return types;
}

ClassInfo ProfileInfo() {
  const Types& t = TypeNames();
  const MemberType text = MemberType::String();
  const MemberType flag = MemberType::Of(PrimitiveType::Boolean);
  const MemberType i32 = MemberType::Of(PrimitiveType::Int32);
  const MemberType i64 = MemberType::Of(PrimitiveType::Int64);
  const MemberType guid = TypeRef::Guid().member;
  ClassInfo info;
  info.name = std::string(kClassName);
  info.library = std::string(kStoredLibraryName);
  // Name and type go in together, so the two lists stay the same length and share their indexes.
  auto add = [&](const char* name, const MemberType& type) {
    info.memberNames.emplace_back(name);
    info.memberTypes.push_back(type);
  };
  // This order is the contract with Write, which supplies its 24 values without names. A new
  // member needs a line here, a value at the same position in Write and a read in Read.
  add("guid", guid);
  add("deviceUuid", guid);
  add("playerId", i64);
  add("invite", text);
  add("nick", text);
  add("premium", flag);
  add("country", text);
  add("underage", flag);
  add("coins", i32);
  add("jams", i32);
  add("unlockedWorlds", t.textList.member);
  add("unlockedVehicles", t.textList.member);
  add("equippedUpgradeLevels", t.levels.member);
  add("availableUpgradeLevels", t.levels.member);
  add("temperatures", t.temperatures.member);
  add("bestDistances", t.int32Map.member);
  add("totalDistances", t.int64Map.member);
  add("bestScores", t.scores.member);
  add("coinDoublerValidTimestamp", i64);
  add("lastFreeGiftTimestamp", i64);
  add("lastDailyGiftTimestamp", i64);
  add("ratedGame", flag);
  add("lastRatedVersion", text);
  add("facebookPromptShown", flag);
  return info;
}

ClassInfo ScoreInfo() {
  ClassInfo info;
  info.name = std::string(kScoreClassName);
  info.library = std::string(kStoredLibraryName);
  // Names and types pair up by index, and Write lists a score's six values in this same order.
  // Read looks the members up by these exact names.
  info.memberNames = {"Progress", "Completed", "Distance", "Time", "Rank", "Flag"};
  info.memberTypes = {MemberType::Of(PrimitiveType::Single), MemberType::Of(PrimitiveType::Boolean),
                      MemberType::Of(PrimitiveType::Int32),  MemberType::Of(PrimitiveType::Single),
                      MemberType::Of(PrimitiveType::Int32),  MemberType::Of(PrimitiveType::Boolean)};
  return info;
}

Value List(Builder& b, const std::optional<std::vector<std::string>>& list) {
  return list ? b.StringList(*list) : Value{Null{}};
}

// Entries are written in the map's own order. The valueType argument has to describe what the
// value function returns, for example an Int32 array type with a function that makes Int32 arrays.
template <typename V, typename F>
Value Map(Builder& b, const std::optional<TextMap<V>>& map, const TypeRef& valueType, F&& value) {
  if (!map) return Null{};
  std::vector<std::pair<Value, Value>> entries;
  entries.reserve(map->size());
  for (const auto& [key, v] : *map) entries.emplace_back(b.String(key), value(v));
  return b.Dictionary(TypeNames().text, valueType, std::move(entries));
}

// Rebuilds a map in stored order, with convert turning each stored value into a V. A null
// dictionary gives nullopt rather than an empty map.
template <typename V, typename F>
std::optional<TextMap<V>> ReadMap(const View& view, const Value& value, F&& convert) {
  auto pairs = view.Dictionary(value);
  if (!pairs) return std::nullopt;
  TextMap<V> map;
  map.reserve(pairs->size());
  for (const auto& [key, v] : *pairs) {
    // insert reports a key that is already there. The whole read then fails instead of silently
    // keeping one of the two values.
    if (!map.insert(view.String(key), convert(v))) throw SerializationError("duplicate dictionary key");
  }
  return map;
}

// The maps hold plain vectors, which have no way to express null, so a null array is an error and
// is not passed off as an empty one.
template <typename T>
std::vector<T> Required(std::optional<std::vector<T>> array) {
  if (!array) throw SerializationError("null array in a dictionary");
  return std::move(*array);
}

// An absent collection adds nothing to the object estimate in Write.
size_t Count(const auto& optional) { return optional ? optional->size() : 0; }

}  // namespace

// In the estimate, two best scores count 3 * 2 = 6 objects, while two best distances count 2 * 2 =
// 4, because a plain number needs no object of its own.
std::vector<uint8_t> Write(const PlayerData& d) {
  // Objects: a key string and a pair per map entry, plus its value's object.
  Builder b(64 + Count(d.unlockedWorlds) + Count(d.unlockedVehicles) + 3 * Count(d.equippedUpgradeLevels) +
            3 * Count(d.availableUpgradeLevels) + 3 * Count(d.temperatures) + 2 * Count(d.bestDistances) +
            2 * Count(d.totalDistances) + 3 * Count(d.bestScores));
  auto profileInfo = b.Info("PlayerData", ProfileInfo);
  auto scoreInfo = b.Info("PlayerData+Score", ScoreInfo);
  std::vector<Value> m;
  m.reserve(24);
  // From here on the nth value belongs to the nth name in ProfileInfo. Swapping two of the same
  // type, such as coins and jams, would store each under the other's name without any type
  // mismatch.
  m.push_back(b.Guid(d.guid));
  m.push_back(b.Guid(d.deviceUuid));
  // The C++ type of the field decides the kind of Value made, so it has to match the type declared
  // in ProfileInfo: int64_t here, int32_t for coins.
  m.emplace_back(d.playerId);
  m.push_back(b.String(d.invite));
  m.push_back(b.String(d.nick));
  m.emplace_back(d.premium);
  m.push_back(b.String(d.country));
  m.emplace_back(d.underage);
  m.emplace_back(d.coins);
  m.emplace_back(d.jams);
  m.push_back(List(b, d.unlockedWorlds));
  m.push_back(List(b, d.unlockedVehicles));
  // Shared by the two upgrade maps, which have the same value type.
  auto levels = [&](const std::vector<int32_t>& v) { return b.Int32Array(v); };
  m.push_back(Map(b, d.equippedUpgradeLevels, TypeRef::PrimitiveArray(PrimitiveType::Int32), levels));
  m.push_back(Map(b, d.availableUpgradeLevels, TypeRef::PrimitiveArray(PrimitiveType::Int32), levels));
  m.push_back(Map(b, d.temperatures, TypeRef::PrimitiveArray(PrimitiveType::Int64),
                  [&](const std::vector<int64_t>& v) { return b.Int64Array(v); }));
  m.push_back(Map(b, d.bestDistances, TypeRef::Primitive(PrimitiveType::Int32), [](int32_t v) { return Value{v}; }));
  m.push_back(Map(b, d.totalDistances, TypeRef::Primitive(PrimitiveType::Int64), [](int64_t v) { return Value{v}; }));
  m.push_back(Map(b, d.bestScores, ScoreType(), [&](const PlayerData::Score& s) {
    // Positional as well: the order is that of ScoreInfo.
    return b.Class(scoreInfo, {s.Progress, s.Completed, s.Distance, s.Time, s.Rank, s.Flag});
  }));
  m.emplace_back(d.coinDoublerValidTimestamp);
  m.emplace_back(d.lastFreeGiftTimestamp);
  m.emplace_back(d.lastDailyGiftTimestamp);
  m.emplace_back(d.ratedGame);
  m.push_back(b.String(d.lastRatedVersion));
  m.emplace_back(d.facebookPromptShown);
  b.SetRoot(b.Class(profileInfo, std::move(m)));
  // The qualified name picks the library's Write, not the function of the same name around it.
  return engine::nrbf::Write(b.document());
}

PlayerData Read(std::span<const uint8_t> stream) {
  const Document doc = engine::nrbf::Read(stream);
  const View v(doc);
  const ClassObject& r = v.Root(kClassName);
  // The constructor takes only the four ride values, so rank and flag are set afterwards.
  auto score = [&](const Value& value) {
    const ClassObject& s = v.Class(value, kScoreClassName);
    PlayerData::Score result(v.Single(s.Member("Progress")), v.Bool(s.Member("Completed")),
                             v.Int32(s.Member("Distance")), v.Single(s.Member("Time")));
    result.Rank = v.Int32(s.Member("Rank"));
    result.Flag = v.Bool(s.Member("Flag"));
    return result;
  };
  auto levels = [&](const Value& value) { return Required(v.Int32Array(value)); };
  // Starts with the empty collections made by the constructor, but each of them is assigned below,
  // so a stored null ends up absent again.
  PlayerData d;
  d.guid = v.Guid(r.Member("guid"));
  d.deviceUuid = v.Guid(r.Member("deviceUuid"));
  d.playerId = v.Int64(r.Member("playerId"));
  // The optional texts keep null apart from an empty text.
  d.invite = v.OptString(r.Member("invite"));
  d.nick = v.OptString(r.Member("nick"));
  d.premium = v.Bool(r.Member("premium"));
  d.country = v.OptString(r.Member("country"));
  d.underage = v.Bool(r.Member("underage"));
  d.coins = v.Int32(r.Member("coins"));
  d.jams = v.Int32(r.Member("jams"));
  d.unlockedWorlds = v.StringList(r.Member("unlockedWorlds"));
  d.unlockedVehicles = v.StringList(r.Member("unlockedVehicles"));
  d.equippedUpgradeLevels = ReadMap<std::vector<int32_t>>(v, r.Member("equippedUpgradeLevels"), levels);
  d.availableUpgradeLevels = ReadMap<std::vector<int32_t>>(v, r.Member("availableUpgradeLevels"), levels);
  d.temperatures = ReadMap<std::vector<int64_t>>(v, r.Member("temperatures"),
                                                 [&](const Value& value) { return Required(v.Int64Array(value)); });
  d.bestDistances = ReadMap<int32_t>(v, r.Member("bestDistances"), [&](const Value& value) { return v.Int32(value); });
  d.totalDistances = ReadMap<int64_t>(v, r.Member("totalDistances"), [&](const Value& value) { return v.Int64(value); });
  d.bestScores = ReadMap<PlayerData::Score>(v, r.Member("bestScores"), score);
  d.coinDoublerValidTimestamp = v.Int64(r.Member("coinDoublerValidTimestamp"));
  d.lastFreeGiftTimestamp = v.Int64(r.Member("lastFreeGiftTimestamp"));
  d.lastDailyGiftTimestamp = v.Int64(r.Member("lastDailyGiftTimestamp"));
  d.ratedGame = v.Bool(r.Member("ratedGame"));
  d.lastRatedVersion = v.OptString(r.Member("lastRatedVersion"));
  d.facebookPromptShown = v.Bool(r.Member("facebookPromptShown"));
  // The record is returned as stored. SetDefaults is not run here, so a caller that needs the
  // collections present has to run it.
  return d;
}

}  // namespace cragway::PlayerDataFormat
