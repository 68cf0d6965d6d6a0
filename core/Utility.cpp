/*
 * Turns durations, ride times and data file names into text, and serves as the source of the
 * current time. A duration passes through fixed day, hour and minute thresholds that pick its
 * largest unit and at most one smaller one. Both ride formats share one routine and differ in
 * scale and digit count. The current time comes from whichever IClock is registered with the
 * services, so replacing that one object changes it for every caller of GetUnixTimestamp.
 */
#include "core/Utility.h"

#include <chrono>
#include <cmath>

#include "core/GameServices.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Services.h"

namespace cragway {

std::string Utility::dataPath() { return engine::Application::persistentDataPath(); }

std::string Utility::DataFilePath(const std::string& name) { return dataPath() + "/" + name; }

void Utility::LogFileError(const engine::IOError& e) { engine::Log::Error(e.what()); }

namespace {

// "{0:0}{1} {2:0}{3}" or, with `twoDigits`, "{0:0}{1} {2:00}{3}".
std::string Pair(int64_t a, const std::string& ua, int64_t b, const std::string& ub, bool twoDigits) {
  std::string second = std::to_string(b);
  // Only 0 to 9 get the extra zero, so 5 becomes "05" while 12 stays as it is.
  if (twoDigits && b >= 0 && b < 10) second = "0" + second;
  return std::to_string(a) + ua + " " + second + ub;
}

}  // namespace

std::string Utility::formatTime(int64_t t, const std::string& d, const std::string& h, const std::string& m,
                                const std::string& s) {
  // Whatever is smaller than the second unit is dropped, not rounded: 93599 s is 1 day and 7199 s,
  // which shows as 1 day 1 hour.
  if (t >= day) return Pair(t / day, d, (t % day) / hour, h, false);
  if (t >= hour) return Pair(t / hour, h, (t % hour) / minute, m, true);
  if (t >= minute) return Pair(t / minute, m, t % minute, s, true);
  // Negative values fail all three thresholds and also end here, as plain seconds.
  return std::to_string(t) + s;
}

std::string Utility::formatTime(int64_t seconds, ITextSource& texts) {
  // Only the units the chosen form shows are looked up, larger unit first.
  if (seconds >= day) {
    // The thresholds match those of the other overload, so the units passed as empty texts are the
    // ones it will not print.
    std::string d = texts.GetText("abbr.day");
    return formatTime(seconds, d, texts.GetText("abbr.hour"), "", "");
  }
  if (seconds >= hour) {
    std::string h = texts.GetText("abbr.hour");
    return formatTime(seconds, "", h, texts.GetText("abbr.minute"), "");
  }
  if (seconds >= minute) {
    std::string m = texts.GetText("abbr.minute");
    return formatTime(seconds, "", "", m, texts.GetText("abbr.second"));
  }
  return formatTime(seconds, "", "", "", texts.GetText("abbr.second"));
}

// ---- time ----

namespace {

class SystemClock final : public IClock {
 public:
  int64_t UnixTime() override {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(since).count();
  }
};

class FunctionClock final : public IClock {
 public:
  explicit FunctionClock(DateTimeExtenstions::Clock clock) : clock_(clock) {}
  int64_t UnixTime() override { return clock_(); }

 private:
  DateTimeExtenstions::Clock clock_;
};

}  // namespace

std::shared_ptr<IClock> IClock::BuiltIn() { return std::make_shared<SystemClock>(); }

int64_t DateTimeExtenstions::GetUnixTimestamp() { return engine::Services::Get<IClock>().UnixTime(); }

void DateTimeExtenstions::SetClock(Clock clock) {
  // A null clock registers no object at all; wrapping it in a FunctionClock would end in a call
  // through a null pointer.
  engine::Services::Set<IClock>(clock ? std::make_shared<FunctionClock>(clock) : nullptr);
}

// ---- ride times ----

namespace {

std::string TwoDigits(int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// The fraction digits are computed in 32-bit float, as the times are stored.
int64_t FractionDigits(float seconds, float scale) {
  // Digits are cut, not rounded. For 67.25 s and scale 100, 6725 leaves 25; with scale 10, 672.5
  // is floored to 672 and leaves 2.
  float scaled = std::floor(seconds * scale);
  return static_cast<int64_t>(std::fmod(scaled, scale));
}

std::string RideTime(float seconds, float scale, bool twoFractionDigits) {
  // Casting a float beyond the integer range is undefined; no real ride gets near it.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12f) seconds = 0;
  int64_t whole = static_cast<int64_t>(seconds);  // truncated toward zero
  int64_t fraction = FractionDigits(seconds, scale);
  std::string tail = twoFractionDigits ? TwoDigits(fraction) : std::to_string(fraction);
  if (whole < 60) return std::to_string(whole) + "." + tail;
  // Minutes are not split into hours: 3661 s gives 61 minutes and "01" seconds.
  return std::to_string(whole / 60) + ":" + TwoDigits(whole % 60) + "." + tail;
}

}  // namespace

std::string RideTimeFormat::ToFormattedRideTimeWithHundredths(float seconds) { return RideTime(seconds, 100.0f, true); }

std::string RideTimeFormat::ToFormattedRideTimeWithTenths(float seconds) { return RideTime(seconds, 10.0f, false); }

}  // namespace cragway
