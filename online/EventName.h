#pragma once

// Names of the analytics events and the keys of an event's body.

namespace cragway {

struct EventName {
  static constexpr const char* AdShow = "ad.show";  // data: "placement"
  static constexpr const char* RateAsked = "rate.asked";
  static constexpr const char* RateRated = "rate.rated";  // value: the stars given
  static constexpr const char* RateOpenedStore = "rate.openedStore";
  static constexpr const char* Pause = "pause";
};

struct RequestParameterName {
  static constexpr const char* UUID = "uuid";
  static constexpr const char* Event = "event";
  static constexpr const char* Value = "value";
};

}  // namespace cragway
