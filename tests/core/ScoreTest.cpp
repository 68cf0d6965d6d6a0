/*
 * Checks the record of a single ride: how a new ride is ranked against the stored best, how a
 * record is built from JSON of doubtful quality, and how it is written back as JSON and text. Rank
 * and flag are handled apart from the four ride values: they are read and refreshed from JSON but
 * left out when a record is written. Most tests run a table of cases and stream the case into the
 * failure message.
 */
#include <gtest/gtest.h>

#include "core/PlayerData.h"

namespace cragway {
namespace {

using Score = PlayerData::Score;
using Improvement = Score::Improvement;

struct ImprovementCase {
  const char* name;
  Score ride;
  std::optional<Score> best;
  Improvement expected;
};

// Distance decides first and time only breaks a tie: 101 in 40 s beats 100 in 20 s, while 99 in 1
// s improves nothing.
TEST(ScoreTest, ImprovementOverTheStoredBest) {
  const ImprovementCase cases[] = {
      {"no best yet", Score(0.1f, false, 5, 9), std::nullopt, Improvement::Distance},
      {"equal ride", Score(0.5f, false, 100, 20), Score(0.5f, false, 100, 20), Improvement::None},
      {"same distance, 0.01 s faster", Score(0.5f, false, 100, 19.99f), Score(0.5f, false, 100, 20),
       Improvement::Time},
      {"same distance, slower", Score(0.5f, false, 100, 21), Score(0.5f, false, 100, 20), Improvement::None},
      {"farther and slower", Score(0.6f, false, 101, 40), Score(0.5f, false, 100, 20), Improvement::Distance},
      {"shorter but faster", Score(0.4f, false, 99, 1), Score(0.5f, false, 100, 20), Improvement::None},
      {"progress and completion do not count", Score(1, true, 100, 20), Score(0.2f, false, 100, 20),
       Improvement::None},
      {"zero metres against NONE", Score(0, false, 0, 3), Score::NONE, Improvement::None},
      {"one metre against NONE", Score(0, false, 1, 3), Score::NONE, Improvement::Distance},
  };
  for (const auto& c : cases) {
    // A missing best is passed as a null pointer, which is a different input from a pointer to
    // NONE.
    const Score* best = c.best ? &*c.best : nullptr;
    EXPECT_EQ(c.ride.GetImprovement(best), c.expected) << c.name;
  }
}

TEST(ScoreTest, FromJsonObject) {
  struct Case {
    const char* json;
    Score expected;
    int rank;
    bool flag;
  };
  const Case cases[] = {
      // An integer progress is accepted.
      {R"({"progress": 1, "completed": true, "distance": 812, "time": 95.4})", Score(1, true, 812, 95.4f), 0, false},
      {R"({"progress": 0.25, "distance": 7, "time": 3, "rank": 4, "flag": true})", Score(0.25f, false, 7, 3), 4, true},
      {"{}", Score::NONE, 0, false},
      // Values of other JSON types read as absent; fractions of integers are truncated.
      {R"({"progress": "1", "completed": 1, "distance": 12.9, "time": null, "rank": 2.5, "flag": "yes"})",
       Score(0, false, 12, 0), 2, false},
      // A distance beyond 32 bits is clamped rather than wrapped.
      {R"({"distance": 9999999999})", Score(0, false, 2147483647, 0), 0, false},
  };
  for (const auto& c : cases) {
    Score s(nlohmann::json::parse(c.json));
    // The constructor takes only the four ride values, so rank and flag are set on a copy of the
    // const table entry.
    Score expected = c.expected;
    expected.Rank = c.rank;
    expected.Flag = c.flag;
    EXPECT_EQ(s, expected) << c.json;
  }
}

TEST(ScoreTest, UpdateRankTakesOnlyRankAndFlag) {
  Score s(0.5f, true, 300, 42);
  s.UpdateRank(nlohmann::json{{"rank", 3}, {"flag", true}, {"distance", 1}});
  EXPECT_EQ(s.Rank, 3);
  EXPECT_TRUE(s.Flag);
  EXPECT_EQ(s.Distance, 300);
  // An object without the keys resets both to 0 and false; the earlier 3 and true are not kept.
  s.UpdateRank(nlohmann::json::object());
  EXPECT_EQ(s.Rank, 0);
  EXPECT_FALSE(s.Flag);
}

TEST(ScoreTest, ToDictionaryHasTheFourRideValuesOnly) {
  Score s(0.75f, true, 812, 95.4f);
  s.Rank = 9;
  s.Flag = true;
  // The ordered type keeps insertion order, so comparing the dump also pins the order of the keys.
  // A plain widening of 95.4f to double would print more digits than 95.4.
  nlohmann::ordered_json d = s.ToDictionary();
  EXPECT_EQ(d.dump(), R"({"progress":0.75,"completed":true,"distance":812,"time":95.4})");
  // Read back, it is the same ride (without the service's rank and flag).
  Score back(d);
  EXPECT_EQ(back, Score(0.75f, true, 812, 95.4f));
}

TEST(ScoreTest, TextForm) {
  EXPECT_EQ(Score(1, true, 812, 95.4f).ToString(), "Distance: 812, Time: 95.4, Completed: True");
  EXPECT_EQ(Score::NONE.ToString(), "Distance: 0, Time: 0, Completed: False");
}

}  // namespace
}  // namespace cragway
