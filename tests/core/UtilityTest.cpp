/*
 * Checks the small shared helpers: duration and ride time texts, the wrapper that contains file
 * errors, the data path, the clock and the typed access to stored preferences. The formatting
 * tests are tables of inputs and exact texts. The preference tests work on one store shared by the
 * whole process, so their fixture empties it around each test.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/DefaultServices.h"
#include "core/PlayerPrefsHelper.h"
#include "core/Utility.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/storage/PlayerPrefs.h"

namespace cragway {
namespace {

// At most the two largest units are shown and the rest is cut off, not rounded: 90061 is 1 day, 1
// hour, 1 minute and 1 second and gives "1d 1h", and 172799, one second short of two days, gives
// "1d 23h". Minutes and seconds in second place are padded to two digits, hours are not. A
// negative value stays in plain seconds.
TEST(UtilityTest, FormatTime) {
  struct Case {
    int64_t seconds;
    const char* text;
  };
  const Case cases[] = {
      {90061, "1d 1h"},   {86400, "1d 0h"},    {172799, "1d 23h"}, {3725, "1h 02m"}, {3600, "1h 00m"},
      {65, "1m 05s"},     {60, "1m 00s"},      {3599, "59m 59s"},  {59, "59s"},      {0, "0s"},
      {-5, "-5s"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utility::formatTime(c.seconds, "d", "h", "m", "s"), c.text) << c.seconds;
}

// Records which keys were asked for.
struct Texts final : ITextSource {
  std::vector<std::string> asked;
  std::string GetText(const std::string& key) override {
    asked.push_back(key);
    // Cuts the five characters of "abbr." off the key; a key shorter than that would make substr
    // throw.
    return "<" + key.substr(5) + ">";
  }
};

TEST(UtilityTest, FormatTimeWithLocalizedUnits) {
  Texts t;
  EXPECT_EQ(Utility::formatTime(90061, t), "1<day> 1<hour>");
  EXPECT_EQ(Utility::formatTime(3725, t), "1<hour> 02<minute>");
  EXPECT_EQ(Utility::formatTime(65, t), "1<minute> 05<second>");
  EXPECT_EQ(Utility::formatTime(59, t), "59<second>");
  // The list runs on over all four calls (2 + 2 + 2 + 1 keys), so it shows that only the units in
  // the text are looked up, larger one first.
  EXPECT_EQ(t.asked, (std::vector<std::string>{"abbr.day", "abbr.hour", "abbr.hour", "abbr.minute", "abbr.minute",
                                               "abbr.second", "abbr.second"}));
}

// Digits beyond the shown precision are dropped: 59.99 gives "59.9" in tenths, never "60.0".
// Minutes appear from 60 s on and do not roll over into hours, so 3600 s reads "60:00.00".
TEST(UtilityTest, RideTimeTexts) {
  struct Case {
    float seconds;
    const char* hundredths;
    const char* tenths;
  };
  const Case cases[] = {
      {59.99f, "59.99", "59.9"}, {600.0f, "10:00.00", "10:00.0"}, {7.05f, "7.05", "7.0"},
      {67.05f, "1:07.05", "1:07.0"}, {0.0f, "0.00", "0.0"},        {3599.5f, "59:59.50", "59:59.5"},
      {3600.0f, "60:00.00", "60:00.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RideTimeFormat::ToFormattedRideTimeWithHundredths(c.seconds), c.hundredths) << c.seconds;
    EXPECT_EQ(RideTimeFormat::ToFormattedRideTimeWithTenths(c.seconds), c.tenths) << c.seconds;
  }
}

TEST(UtilityTest, IOSwallowsFileErrorsOnly) {
  engine::LogCapture log;
  bool ran = false;
  Utility::IO([&] {
    ran = true;
    throw engine::AccessDenied("Cannot open data: permission denied");
  });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(log.contains(engine::LogLevel::Error, "permission denied"));

  // The value form gives the empty value after a swallowed error.
  std::vector<uint8_t> bytes = Utility::IO([]() -> std::vector<uint8_t> { throw engine::StorageError("disk full"); });
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(Utility::IO([] { return 7; }), 7);
  EXPECT_EQ(Utility::IO([]() -> int { throw engine::IOError("gone"); }), 0);

  // Other exceptions pass through unlogged, so the count below stays at the three storage errors
  // thrown above.
  EXPECT_THROW(Utility::IO([] { throw std::logic_error("a bug"); }), std::logic_error);
  EXPECT_EQ(log.count(engine::LogLevel::Error), 3u);
}

TEST(UtilityTest, DataFilePathIsInTheDataDirectory) {
  EXPECT_EQ(Utility::DataFilePath("data"), engine::Application::persistentDataPath() + "/data");
}

TEST(UtilityTest, UnixTimestampIsWholeSecondsNow) {
  int64_t t = DateTimeExtenstions::GetUnixTimestamp();
  EXPECT_GT(t, 1700000000);  // after November 2023
  // A count in milliseconds would be about a thousand times larger and fail here.
  EXPECT_LT(t, 4102444800);  // before 2100
}

class PlayerPrefsHelperTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::PlayerPrefs::DeleteAll(); }
  void TearDown() override { engine::PlayerPrefs::DeleteAll(); }
};

// The default counts only while the key is absent. Each stored value is read with the opposite
// default, so a result taken from the default would fail; a stored 2 is false even with default
// true.
TEST_F(PlayerPrefsHelperTest, GetBoolIsTrueOnlyForOne) {
  EXPECT_TRUE(PlayerPrefsHelper::GetBool(PlayerPrefsKeys::GhostEnabled, true));
  EXPECT_FALSE(PlayerPrefsHelper::GetBool(PlayerPrefsKeys::InvertedTilt, false));
  engine::PlayerPrefs::SetInt("k", 2);
  EXPECT_FALSE(PlayerPrefsHelper::GetBool("k", true));
  engine::PlayerPrefs::SetInt("k", PlayerPrefsKeys::True);
  EXPECT_TRUE(PlayerPrefsHelper::GetBool("k", false));
  engine::PlayerPrefs::SetInt("k", PlayerPrefsKeys::False);
  EXPECT_FALSE(PlayerPrefsHelper::GetBool("k", true));
}

// The store keeps the version that showed the message, under "Message-" plus the tag. With the
// second argument false only the running version counts as shown; with true an older one does too.
TEST_F(PlayerPrefsHelperTest, MessageShownPerVersion) {
  const std::string tag = PlayerPrefsKeys::RatePromptTag;
  EXPECT_FALSE(PlayerPrefsHelper::IsMessageShown(tag, true));

  PlayerPrefsHelper::SetMessageShown(tag);
  EXPECT_TRUE(PlayerPrefsHelper::IsMessageShown(tag, false));
  // Written through at once: a fresh read of the store still has it.
  engine::PlayerPrefs::Reload();
  EXPECT_EQ(engine::PlayerPrefs::GetString("Message-RatePrompt"), engine::Application::version());

  // Marked by an older version: shown again after the update, unless any version will do.
  engine::PlayerPrefs::SetString("Message-RatePrompt", "0.0.1-older");
  EXPECT_FALSE(PlayerPrefsHelper::IsMessageShown(tag, false));
  EXPECT_TRUE(PlayerPrefsHelper::IsMessageShown(tag, true));
  engine::PlayerPrefs::SetString("Message-RatePrompt", "");
  EXPECT_FALSE(PlayerPrefsHelper::IsMessageShown(tag, true));
}

}  // namespace
}  // namespace cragway
