#pragma once

// The ride's two pedals as every driver works them. Keys, the on-screen
// pedals and the built-in driver each hold or lift a pedal under their own
// source; a pedal is held while any source holds it, so one source letting
// go never lifts what another still holds. The level manager owns the one
// instance of a ride and is its only reader.

#include <cstdint>

namespace cragway {

enum class Pedal : uint8_t { Forward, Reverse };
enum class PedalSource : uint8_t { Keys, Screen, Autopilot };

class PedalInput {
 public:
  // `source` holds (`held` true) or lifts `pedal`.
  void Set(PedalSource source, Pedal pedal, bool held);
  // Both pedals of `source` at once.
  void Set(PedalSource source, bool forward, bool reverse) {
    Set(source, Pedal::Forward, forward);
    Set(source, Pedal::Reverse, reverse);
  }
  // Lifts both pedals for every source (the end of a ride).
  void ReleaseAll() { held_[0] = held_[1] = 0; }

  bool held(Pedal pedal) const { return held_[Index(pedal)] != 0; }
  bool held(PedalSource source, Pedal pedal) const { return (held_[Index(pedal)] & Bit(source)) != 0; }
  bool go() const { return held(Pedal::Forward); }    // throttle
  bool stop() const { return held(Pedal::Reverse); }  // brake / reverse

 private:
  static int Index(Pedal p) { return p == Pedal::Forward ? 0 : 1; }
  static uint8_t Bit(PedalSource s) { return static_cast<uint8_t>(1u << static_cast<unsigned>(s)); }
  uint8_t held_[2] = {0, 0};  // one bit per source
};

inline void PedalInput::Set(PedalSource source, Pedal pedal, bool held) {
  uint8_t& bits = held_[Index(pedal)];
  bits = held ? static_cast<uint8_t>(bits | Bit(source)) : static_cast<uint8_t>(bits & ~Bit(source));
}

}  // namespace cragway
