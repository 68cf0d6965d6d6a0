/*
 * Converts the remote configuration to and from its cached byte stream. Write builds an object
 * graph in a Builder, using the class layout from ConfigurationInfo, and serializes the finished
 * document. Read parses the bytes into a document and fetches each member by name through a View,
 * so both directions depend on the same member names.
 */
#include "online/RemoteConfigurationFormat.h"

#include "core/PlayerDataFormat.h"
#include "engine/nrbf/DotNet.h"
#include "engine/nrbf/Reader.h"
#include "engine/nrbf/SerializationError.h"
#include "engine/nrbf/Writer.h"

namespace cragway::RemoteConfigurationFormat {
namespace {

using namespace engine::nrbf;

// Built on the first call and shared afterwards. Write names the same key and value types again
// when it builds the dictionary, so the two places must change together.
const TypeRef& CoinsType() {
  static const TypeRef type = TypeRef::DictionaryOf(TypeRef::String(), TypeRef::Primitive(PrimitiveType::Int32));
  return type;
}

ClassInfo ConfigurationInfo() {
  const MemberType i32 = MemberType::Of(PrimitiveType::Int32);
  const MemberType flag = MemberType::Of(PrimitiveType::Boolean);
  ClassInfo info;
  info.name = std::string(kClassName);
  info.library = std::string(kStoredLibraryName);
  // Names, types and the values listed in Write match by position, 15 of each. For example, the
  // eighth is "ratingAsk", a flag here and c.ratingAsk there; a new member needs the same place in
  // all three lists.
  info.memberNames = {"version",   "gemsInitial",     "coinsInitial", "coinsPerGem",  "adsGameOverReward",
                      "freeGiftInterval", "freeGift", "ratingAsk",    "ratingThreshold", "refuelGems",
                      "tutorialEnabled", "sneakPeek", "fuelDisabled", "postRollInterval", "levelCoins"};
  info.memberTypes = {MemberType::String(), i32, i32, i32, i32, i32, i32, flag, i32, i32, flag, flag, flag, i32,
                      CoinsType().member};
  return info;
}

}  // namespace

std::vector<uint8_t> Write(const RemoteConfiguration& c) {
  Builder b;
  // Without level coins the member is written as null, while an empty map still becomes a
  // dictionary with no entries.
  Value coins = Null{};
  if (c.levelCoins) {
    std::vector<std::pair<Value, Value>> entries;
    entries.reserve(c.levelCoins->size());
    for (const auto& [level, value] : *c.levelCoins) entries.emplace_back(b.String(level), value);
    coins = b.Dictionary(TypeRef::String(), TypeRef::Primitive(PrimitiveType::Int32), std::move(entries));
  }
  b.SetRoot(b.Class(b.Info("RemoteConfiguration", ConfigurationInfo),
                    {b.String(c.version), c.gemsInitial, c.coinsInitial, c.coinsPerGem, c.adsGameOverReward,
                     c.freeGiftInterval, c.freeGift, c.ratingAsk, c.ratingThreshold, c.refuelGems, c.tutorialEnabled,
                     c.sneakPeek, c.fuelDisabled, c.postRollInterval, coins}));
  return engine::nrbf::Write(b.document());
}

RemoteConfiguration Read(std::span<const uint8_t> stream) {
  const Document doc = engine::nrbf::Read(stream);
  const View v(doc);
  const ClassObject& r = v.Root(kClassName);
  RemoteConfiguration c;
  c.version = v.OptString(r.Member("version"));
  c.gemsInitial = v.Int32(r.Member("gemsInitial"));
  c.coinsInitial = v.Int32(r.Member("coinsInitial"));
  c.coinsPerGem = v.Int32(r.Member("coinsPerGem"));
  c.adsGameOverReward = v.Int32(r.Member("adsGameOverReward"));
  c.freeGiftInterval = v.Int32(r.Member("freeGiftInterval"));
  c.freeGift = v.Int32(r.Member("freeGift"));
  c.ratingAsk = v.Bool(r.Member("ratingAsk"));
  c.ratingThreshold = v.Int32(r.Member("ratingThreshold"));
  c.refuelGems = v.Int32(r.Member("refuelGems"));
  c.tutorialEnabled = v.Bool(r.Member("tutorialEnabled"));
  c.sneakPeek = v.Bool(r.Member("sneakPeek"));
  c.fuelDisabled = v.Bool(r.Member("fuelDisabled"));
  c.postRollInterval = v.Int32(r.Member("postRollInterval"));
  // A null dictionary leaves levelCoins unset; one without entries gives an empty map.
  if (auto pairs = v.Dictionary(r.Member("levelCoins"))) {
    c.levelCoins.emplace();
    c.levelCoins->reserve(pairs->size());
    for (const auto& [key, value] : *pairs) {
      // A repeated key rejects the whole stream, so neither of two values for one level wins
      // silently.
      if (!c.levelCoins->insert(v.String(key), v.Int32(value))) throw SerializationError("duplicate dictionary key");
    }
  }
  return c;
}

}  // namespace cragway::RemoteConfigurationFormat
