// The record mappings on their own: round trips, the ghost colour hooks, and
// refusal of streams that are well-formed but not the expected record.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/PlayerDataFormat.h"
#include "engine/nrbf/SerializationError.h"
#include "ghosts/GhostMetadataFormat.h"
#include "online/RemoteConfigurationFormat.h"
#include "tests/interop/Fixtures.h"

namespace cragway::test {
namespace {

using engine::nrbf::SerializationError;

// The last branch relies on Record having three alternatives; std::get would throw
// std::bad_variant_access on a fourth.
std::vector<uint8_t> WriteAny(const Record& record) {
  if (auto* p = std::get_if<PlayerData>(&record)) return PlayerDataFormat::Write(*p);
  if (auto* g = std::get_if<GhostMetadata>(&record)) return GhostMetadataFormat::Write(*g);
  return RemoteConfigurationFormat::Write(std::get<RemoteConfiguration>(record));
}

// The kind is the variant index, so the branches follow the order of types in Record. The result
// is dropped because the callers only look for an exception.
void ReadAs(size_t kind, std::span<const uint8_t> bytes) {
  if (kind == 0) PlayerDataFormat::Read(bytes);
  else if (kind == 1) GhostMetadataFormat::Read(bytes);
  else RemoteConfigurationFormat::Read(bytes);
}

// Overwrites the first match in place. Both texts must have the same length, or the string's
// length in the stream would no longer fit its bytes. A failed assertion leaves this helper only,
// not the calling test.
void Replace(std::vector<uint8_t>& bytes, std::string_view from, std::string_view to) {
  auto it = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
  ASSERT_NE(it, bytes.end());
  std::copy(to.begin(), to.end(), it);
}

TEST(RecordFormats, EveryCaseRoundTrips) {
  for (const char* name : kCases) {
    Record record = MakeCase(name);
    // Brings the expected ghost to its loaded state first; otherwise the alpha of 0.5 in
    // ghost-avatar would be compared with the 1 that loading gives.
    if (auto* g = std::get_if<GhostMetadata>(&record)) {
      g->OnSerializing();
      g->OnDeserialized();
    }
    std::vector<uint8_t> bytes = WriteAny(record);
    Record back;
    if (record.index() == 0) back = PlayerDataFormat::Read(bytes);
    else if (record.index() == 1) back = GhostMetadataFormat::Read(bytes);
    else back = RemoteConfigurationFormat::Read(bytes);
    EXPECT_TRUE(back == record) << name;
  }
}

TEST(RecordFormats, EveryTruncationOfEveryCaseIsASerializationError) {
  for (const char* name : kCases) {
    Record record = MakeCase(name);
    std::vector<uint8_t> bytes = WriteAny(record);
    // Starts with the empty stream and stops one byte short of the whole, which must still load.
    for (size_t n = 0; n < bytes.size(); ++n) {
      EXPECT_THROW(ReadAs(record.index(), std::span(bytes.data(), n)), SerializationError) << name << " cut at " << n;
    }
  }
}

TEST(RecordFormats, ARecordOfAnotherKindIsRefused) {
  std::vector<uint8_t> ghost = WriteAny(MakeCase("ghost-plain"));
  std::vector<uint8_t> config = WriteAny(MakeCase("config-nocoins"));
  EXPECT_THROW(PlayerDataFormat::Read(ghost), SerializationError);
  EXPECT_THROW(GhostMetadataFormat::Read(config), SerializationError);
  EXPECT_THROW(RemoteConfigurationFormat::Read(ghost), SerializationError);
}

TEST(RecordFormats, NewProfileKeepsAbsentCollectionsAbsent) {
  PlayerData read = PlayerDataFormat::Read(WriteAny(MakeCase("profile-new")));
  EXPECT_FALSE(read.unlockedWorlds.has_value());
  EXPECT_FALSE(read.temperatures.has_value());
  // An assertion, because the next line dereferences the optional: this collection must come back
  // present but empty, not absent.
  ASSERT_TRUE(read.bestScores.has_value());
  EXPECT_TRUE(read.bestScores->empty());
  EXPECT_EQ(read.coins, 2500);
  EXPECT_EQ(read.jams, 15);
}

TEST(RecordFormats, DictionaryOrderIsKeptAndDuplicateKeysAreRefused) {
  std::vector<uint8_t> bytes = WriteAny(MakeCase("config-coins"));
  RemoteConfiguration read = RemoteConfigurationFormat::Read(bytes);
  std::vector<std::string> keys;
  for (const auto& [k, v] : *read.levelCoins) keys.push_back(k);
  // Sorting by key would put desert01 first, so this order can only come from the order of
  // insertion.
  EXPECT_EQ(keys, (std::vector<std::string>{"forest01", "forest02", "desert01", "\u5c71"}));
  EXPECT_EQ(read.GetLevelCoins("desert01"), -1);
  // An unlisted level reads as 0, the same as forest02 with its stored 0.
  EXPECT_EQ(read.GetLevelCoins("nowhere"), 0);
  // The two names are equally long, so the stream stays well-formed and differs only in holding
  // forest01 twice.
  Replace(bytes, "forest02", "forest01");
  EXPECT_THROW(RemoteConfigurationFormat::Read(bytes), SerializationError);
}

// No hook is called here, so Write and Read themselves must drop the alpha of 0.5 and set it to 1.
TEST(GhostMetadataFormat, ColourIsStoredWithoutAlphaAndLoadsOpaque) {
  GhostMetadata m;
  m.level = "forest02";
  m.SetAvatarBackgroundColor({0.2f, 0.4f, 0.6f, 0.5f});
  GhostMetadata back = GhostMetadataFormat::Read(GhostMetadataFormat::Write(m));
  EXPECT_EQ(back.avatarBackgroundColor, (Color{0.2f, 0.4f, 0.6f, 1.0f}));
}

TEST(GhostMetadataFormat, AColourStoreOfOtherLengthIsRefused) {
  GhostMetadata m;
  std::vector<uint8_t> bytes = GhostMetadataFormat::Write(m);
  // The colour array is the last record: 0x0F, id, length 3, Single, 12 bytes, end.
  ASSERT_GE(bytes.size(), 23u);
  // Counts back over the end byte, 12 data bytes, the type byte and the four length bytes to the
  // lowest byte of the little-endian length.
  size_t at = bytes.size() - 1 - 12 - 1 - 4;
  ASSERT_EQ(bytes[at], 3);
  bytes[at] = 2;
  // Takes out the last float but keeps the end byte. With the length now 2, the array is
  // consistent again, so the refusal must come from the number of components and not from a
  // damaged stream.
  bytes.erase(bytes.end() - 5, bytes.end() - 1);
  EXPECT_THROW(GhostMetadataFormat::Read(bytes), SerializationError);
}

TEST(PlayerDataScore, OrderAndImprovement) {
  using S = PlayerData::Score;
  using I = S::Improvement;
  // The greater distance wins, and the shorter time decides only between equal distances: 600 in
  // 70 s beats 500 in 60 s, and 500 in 59.99 s beats 500 in 60 s. The first two Score arguments do
  // not break a tie. The order must be exactly -1, 0 or 1.
  struct Case {
    S ride, best;
    int order;
    I improvement;
  } cases[] = {
      {S(1, true, 500, 60.0f), S(1, true, 500, 60.0f), 0, I::None},
      {S(1, true, 500, 59.99f), S(1, true, 500, 60.0f), 1, I::Time},
      {S(1, true, 600, 70.0f), S(1, true, 500, 60.0f), 1, I::Distance},
      {S(0.5f, false, 400, 10.0f), S(1, true, 500, 60.0f), -1, I::None},
      {S(1, true, 500, 61.0f), S(0, false, 500, 60.0f), -1, I::None},
      {S(0, false, 0, 0), S(), 0, I::None},
      {S(0, false, 1, 0), S(), 1, I::Distance},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.ride.CompareTo(c.best), c.order) << c.ride.Distance << " " << c.ride.Time;
    EXPECT_EQ(c.ride.GetImprovement(&c.best), c.improvement) << c.ride.Distance << " " << c.ride.Time;
  }
  // With no earlier best even a distance of 0 counts as an improvement, while against a default
  // Score the same ride gives None.
  EXPECT_EQ(S(0, false, 0, 0).GetImprovement(nullptr), I::Distance);
}

}  // namespace
}  // namespace cragway::test
