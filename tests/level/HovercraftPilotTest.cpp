// The built-in driver's choices when it pilots the hovercraft.

#include <gtest/gtest.h>

#include "level/Autopilot.h"

namespace cragway::test {

// Hands made-up sensor readings to Autopilot::DecideHovercraft and compares the pedals it returns.
// No vehicle, level or frame is involved, so each row stands alone and their order does not
// matter.
TEST(HovercraftPilotTest, PedalsFollowWhatThePilotSees) {
  using S = Autopilot::HoverSense;
  using P = Autopilot::Pedals;
  // In the pedals the first flag is the throttle and the second the brake; both false means
  // coasting.
  struct Case {
    const char* what;
    S sense;
    P pedals;
  };
  // angle, turning, speed, slope here, slope ahead, over a pool, pool ahead
  const Case cases[] = {
      {"level ground: throttle", S{0, 0, 5, 0, 0, false, false}, P{true, false}},
      {"climbing with the slope: throttle", S{22, 0, 3, 20, 25, false, false}, P{true, false}},
      {"over a pool: throttle", S{2, 0, 6, 0, 0, true, false}, P{true, false}},
      {"reared far up off the ground: brake", S{50, 5, 2, 0, 0, true, false}, P{false, true}},
      {"nose rising above the slope: let go", S{25, 30, 4, 0, 0, false, false}, P{false, false}},
      {"nose above the slope but settling: throttle", S{25, -20, 4, 0, 0, false, false}, P{true, false}},
      {"pool ahead, fast: let go", S{0, 0, 6, 0, 0, false, true}, P{false, false}},
      {"pool ahead, much too fast: brake", S{-10, 0, 8, -15, -10, false, true}, P{false, true}},
      {"pool ahead, slow: throttle", S{0, 0, 4, 0, 0, false, true}, P{true, false}},
      {"on the pool already: no limit", S{0, 0, 7, 0, 0, true, true}, P{true, false}},
      {"steep descent, fast: brake", S{-25, 0, 10, -25, -25, false, false}, P{false, true}},
      {"steep descent, slow: throttle", S{-25, 0, 4, -25, -25, false, false}, P{true, false}},
  };
  // Neighbouring rows pin down the limits: with a pool ahead on level ground, speed 4 keeps the
  // throttle and 6 lets go, while 7 is allowed once over the pool.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Autopilot::DecideHovercraft(c.sense), c.pedals);
  }
}

}  // namespace cragway::test
