#pragma once

// Small shared helpers: where data files live, the guarded file operation,
// and the compact duration text of the menus.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/storage/Files.h"

namespace cragway {

class ITextSource;

class Utility {
 public:
  static constexpr int64_t minute = 60;
  static constexpr int64_t hour = 3600;
  static constexpr int64_t day = 86400;

  // The application's private, persistent data directory.
  static std::string dataPath();
  // dataPath() + "/" + name.
  static std::string DataFilePath(const std::string& name);

  // Runs `fn`. A file error (engine::IOError and its kinds: access denied,
  // storage failure) is logged as an error and swallowed; every other error
  // propagates. A function that yields a value returns it, or the empty
  // value of its type after a swallowed error.
  template <class F>
  static std::invoke_result_t<F> IO(F&& fn) {
    using R = std::invoke_result_t<F>;
    try {
      if constexpr (std::is_void_v<R>) {
        std::forward<F>(fn)();
      } else {
        return std::forward<F>(fn)();
      }
    } catch (const engine::IOError& e) {
      LogFileError(e);
    }
    if constexpr (!std::is_void_v<R>) return R{};
  }

  // "1d 1h", "1h 02m", "1m 05s", "59s" with the given unit texts.
  static std::string formatTime(int64_t seconds, const std::string& d, const std::string& h, const std::string& m,
                                const std::string& s);
  // The same with the localized unit texts "abbr.day", "abbr.hour", "abbr.minute", "abbr.second".
  static std::string formatTime(int64_t seconds, ITextSource& texts);

 private:
  static void LogFileError(const engine::IOError& e);
};

// The device's clock, a service slot (engine/core/Services.h).
class IClock {
 public:
  virtual ~IClock() = default;
  // Whole seconds since 1970-01-01 00:00:00 UTC, truncated toward zero.
  virtual int64_t UnixTime() = 0;

  // The system clock.
  static std::shared_ptr<IClock> BuiltIn();
};

class DateTimeExtenstions {
 public:
  // Whole seconds since 1970-01-01 00:00:00 UTC, truncated toward zero.
  static int64_t GetUnixTimestamp();

  // Replaces the clock (tests that need a fixed "now") until the next
  // Runtime::Reset; null restores the system clock at once.
  using Clock = int64_t (*)();
  static void SetClock(Clock clock);
};

// Ride times as the result screens show them: "7.05", "1:07.05"; "7.0", "1:07.0".
class RideTimeFormat {
 public:
  static std::string ToFormattedRideTimeWithHundredths(float seconds);
  static std::string ToFormattedRideTimeWithTenths(float seconds);
};

}  // namespace cragway
