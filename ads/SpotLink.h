#pragma once

// Where a house spot's button leads: a vehicle in the garage, a world or a
// level in the menu. The spot leaves the wish in SpotLinks; the menu takes
// it while it is (or once it next becomes) the scene on show, so a spot
// watched during a ride does not break the ride off.

#include <optional>
#include <string>

namespace cragway {

struct SpotLink {
  enum class Kind { Vehicle, World, Level };
  Kind kind = Kind::Vehicle;
  std::string identifier;  // a vehicle, world or level identifier of the catalog

  bool operator==(const SpotLink&) const = default;
};

class SpotLinks {
 public:
  // Leaves a wish, replacing an older one.
  static void Request(SpotLink link) { pending_ = std::move(link); }
  // The wish, once: the taker acts on it.
  static std::optional<SpotLink> Take() {
    std::optional<SpotLink> out = std::move(pending_);
    pending_.reset();
    return out;
  }
  static bool pending() { return pending_.has_value(); }
  static void Clear() { pending_.reset(); }

 private:
  static inline std::optional<SpotLink> pending_;
};

}  // namespace cragway
