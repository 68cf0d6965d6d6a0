/*
 * Builds the named sample records that the tests write, read back and compare. MakeCase is the way
 * in: it compares the name with each case in turn and returns a newly built record, whose type
 * selects the alternative of Record. The two profiles have their own builders, while ghosts and
 * configurations are filled in place. No state is kept between calls, so a test may change its
 * record freely.
 */
#include "tests/interop/Fixtures.h"

#include <cstdio>
#include <limits>
#include <stdexcept>

namespace cragway::test {
namespace {

// Dereferences the parse result unchecked, so the text must be a well-formed GUID.
Guid G(const char* text) { return *Guid::Parse(text); }

PlayerData NewProfile() {
  PlayerData p;  // defaults applied
  p.guid = G("0f8fad5b-d9cb-469f-a165-70867728950e");
  p.deviceUuid = G("7c9e6679-7425-40de-944b-e07fc1f90ae7");
  p.coins = 2500;
  p.jams = 15;
  return p;
}

PlayerData FullProfile() {
  PlayerData p;
  p.guid = G("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
  p.deviceUuid = G("a1b2c3d4-e5f6-4789-abcd-ef0123456789");
  p.playerId = 1234567890123;
  p.invite = "INV42";
  // Mixes characters of two, three and four UTF-8 bytes; the last one is a surrogate pair in a
  // .NET string.
  p.nick = "Zo\u00eb \u96ea\u5c71 \U0001F697";
  p.premium = true;
  p.coins = 98765;
  p.jams = -3;
  p.unlockedVehicles = std::vector<std::string>{"rusty", "hover", "monster", "jeep", "tractor"};
  // The bound must match the five vehicles above. The last one, i = 4, gets equipped {5, 2, -1, 4}
  // and available {5, 1, 4, 5}, so a negative level is covered.
  for (int32_t i = 0; i < 5; ++i) {
    const std::string& v = (*p.unlockedVehicles)[static_cast<size_t>(i)];
    (*p.equippedUpgradeLevels)[v] = {1 + i, 2, 3 - i, 4};
    (*p.availableUpgradeLevels)[v] = {5, 5 - i, 4, 1 + i};
  }
  // Absent in a new PlayerData, so it needs a value before it can be indexed.
  p.temperatures.emplace();
  (*p.temperatures)["rusty"] = {1, -2, std::numeric_limits<int64_t>::max()};
  (*p.temperatures)["hover"] = {};
  *p.bestDistances = {{"forest01", 120}, {"forest02", -7}};
  *p.totalDistances = {{"rusty", 5000000000}, {"hover", 0}};
  // Steps of 1/32 and 0.25 are exact in binary, so the floats compare equal without a tolerance.
  // For i = 7 the score is 0.21875, false, 707, 12.25.
  for (int32_t i = 0; i < 40; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "level%02d", static_cast<int>(i));
    PlayerData::Score s(static_cast<float>(i) / 32.0f, i % 2 == 0, 100 * i + 7, 10.5f + static_cast<float>(i) * 0.25f);
    s.Rank = i % 5;
    s.Flag = i % 3 == 0;
    (*p.bestScores)[key] = s;
  }
  p.coinDoublerValidTimestamp = 1700000000;
  p.lastFreeGiftTimestamp = 1700003600;
  p.lastDailyGiftTimestamp = -1;
  p.ratedGame = true;
  p.lastRatedVersion = "1.2.3";
  p.facebookPromptShown = true;
  return p;
}

}  // namespace

Record MakeCase(const std::string& name) {
  if (name == "profile-new") return NewProfile();
  if (name == "profile-full") return FullProfile();
  if (name == "ghost-avatar") {
    GhostMetadata g;
    g.level = "forest02";
    g.ride = G("e2c8ff1c-7f4a-4d3b-9c8e-1a2b3c4d5e6f");
    g.url = "https://example.invalid/ghosts/1.ghost";
    g.nick = "Ana M\u00fcller";
    g.id = "p-17";
    g.distance = 812;
    g.time = 95.4f;
    g.progress = 1.0f;
    g.avatarUrl = "https://example.invalid/a.png";
    g.SetAvatarBackgroundColor({0.2f, 0.4f, 0.6f, 0.5f});
    return g;
  }
  if (name == "ghost-plain") {
    GhostMetadata g;
    g.level = "desert01";
    g.ride = G("00000000-0000-0000-0000-000000000001");
    g.personalBest = true;
    g.distance = 55;
    g.time = 12.25f;
    g.progress = 0.125f;
    return g;
  }
  if (name == "config-coins") {
    RemoteConfiguration c;
    c.version = "1.0.0";
    c.freeGift = 5;
    c.postRollInterval = 300;
    c.ratingAsk = true;
    c.levelCoins = engine::nrbf::OrderedMap<std::string, int32_t>{
        {"forest01", 150}, {"forest02", 0}, {"desert01", -1}, {"\u5c71", 7}};
    return c;
  }
  if (name == "config-nocoins") {
    RemoteConfiguration c;
    c.version = "0.9";
    return c;
  }
  throw std::invalid_argument("unknown case " + name);
}

}  // namespace cragway::test
