#pragma once

// A built-in driver for bots and tests (the --autopilot option). Each frame
// it looks at the ride as a player would — the ground's slope ahead, the
// chassis angle, the speed, whether the wheels are near the ground — and
// works the ride's pedals (as their Autopilot source). In the air it levels the
// vehicle with the pedals' tilt; on the ground it holds the throttle but
// eases off before the nose rises too far above the ground under the wheels,
// keeps its speed on a lip before a drop, keeps it down on steep descents and
// coasts down slopes to save fuel; it comes to dips and bridges slower and
// keeps the throttle on while the nose falls into one. A ride that makes no
// headway for a while, or sits with an empty tank, is given up so that a bot
// never waits forever.
//
// The component lives on an object kept across scene loads and finds each
// level's manager itself.

#include <optional>

#include "core/ComponentCache.h"
#include "engine/core/Component.h"
#include "engine/core/Reflection.h"
#include "engine/physics2d/Rigidbody2D.h"

namespace cragway {

class LevelManager;

class Autopilot final : public engine::Component {
  ENGINE_COMPONENT(Autopilot)

  // What the driver sees.
  struct Sense {
    float angle = 0;        // chassis rotation, degrees, nose up positive (-180..180)
    float angularVelocity = 0;  // degrees per second
    float speed = 0;        // horizontal speed, units per second
    float slopeAhead = 0;   // ground slope a little ahead, degrees, uphill positive
    bool grounded = true;   // the ground is right below the chassis
    float slopeHere = 0;    // ground slope between the wheels, degrees, uphill positive
  };
  struct Pedals {
    bool go = false;
    bool stop = false;
    bool operator==(const Pedals&) const = default;
  };

  // ---- authored ----
  float lookAhead = 4;         // units ahead where the slope is read
  float stuckSeconds = 10;     // game seconds without headway before giving up
  float emptyTankSeconds = 3;  // game seconds with an empty tank before giving up
  bool throttleOnly = false;   // holds the throttle and nothing else (a careless rider)

  static Pedals Decide(const Sense& sense);
  // A wheeled vehicle on the ground: throttle control on climbs (the nose
  // against the ground under the wheels), speed on steep descents, and
  // coasting down slopes that keep the speed up by themselves; dips by
  // DecideAtDip.
  static Pedals DecideOnGround(const Sense& sense);
  // A dip ahead or under the wheels: a sagging bridge or a hollow takes a
  // fast vehicle's front wheels and tips it over them (a light vehicle with
  // small front wheels most of all). The driver comes to one no faster than
  // kDipSpeed and keeps the throttle on while the nose falls into one.
  // Nothing when the ground shows no dip.
  static std::optional<Pedals> DecideAtDip(const Sense& sense);
  // On the ground, the chassis turning nose down faster than kDiveRate
  // (degrees per second) with the nose below level, faster than kDiveSpeed.
  static bool NoseDiving(const Sense& sense);
  static constexpr float kDiveRate = 80;
  static constexpr float kDiveSpeed = 7;  // slower, a dip tips nothing over
  static constexpr float kDipSpeed = 9;  // units per second

  // ---- the hovercraft's pilot ----
  // What a hovercraft pilot sees: pools count as ground (the cushions ride
  // on them), and pools are looked for farther ahead. The pilot keeps the
  // nose with the ground, eases off on steep descents and meets a pool
  // slowly: the cushions find its flat surface all at once, and a fast entry
  // pitches the craft up into a stance it cannot climb the far bank from.
  struct HoverSense {
    float angle = 0;            // chassis rotation, degrees, nose up positive
    float angularVelocity = 0;  // degrees per second
    float speed = 0;            // horizontal speed, units per second
    float slopeHere = 0;        // slope of the ground under the craft, degrees
    float slopeAhead = 0;       // slope of the ground a little ahead
    bool overLiquid = false;    // a pool is right below the chassis
    bool liquidAhead = false;   // a pool begins or lies a little ahead
  };
  static Pedals DecideHovercraft(const HoverSense& sense);
  static bool LookHovercraft(const LevelManager& level, HoverSense& out,
                             ComponentCache<engine::Rigidbody2D>* chassisBody = nullptr);
  // The driver's view of the current ride (none without a vehicle).
  // `chassisBody` (when given) keeps the chassis' body between calls.
  static bool Look(const LevelManager& level, float lookAhead, Sense& out,
                   ComponentCache<engine::Rigidbody2D>* chassisBody = nullptr);

  void Reflect(engine::Fields& f) override;
  void Update() override;

 private:
  engine::Ref<LevelManager> level_;
  float best_ = 0;        // farthest metres seen
  float sinceBest_ = 0;   // game seconds since they grew
  float emptyFor_ = 0;    // game seconds with an empty tank
  ComponentCache<engine::Rigidbody2D> chassisBody_;
  bool hovercraft_ = false;  // the ride's vehicle is a hovercraft
  // The hovercraft pilot's pedals for this frame.
  Pedals PilotHovercraft(const LevelManager& level);
};

}  // namespace cragway
