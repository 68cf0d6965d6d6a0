// The built-in driver's choices from what it sees.

#include <gtest/gtest.h>

#include "level/Autopilot.h"

namespace cragway::test {

TEST(AutopilotTest, PedalsFollowWhatTheDriverSees) {
  using S = Autopilot::Sense;
  using P = Autopilot::Pedals;
  struct Case {
    const char* what;
    S sense;
    P pedals;
  };
  const Case cases[] = {
      {"level ground: throttle", S{0, 0, 5, 0, true}, P{true, false}},
      {"uphill: throttle", S{20, 0, 3, 25, true}, P{true, false}},
      {"nose far up on the ground: brake", S{60, 10, 2, 10, true}, P{false, true}},
      {"nose rising fast: let go", S{42, 30, 4, 10, true}, P{false, false}},
      {"steep descent, fast: brake", S{-25, 0, 12, -25, true}, P{false, true}},
      {"steep descent, slow: throttle", S{-25, 0, 3, -25, true}, P{true, false}},
      {"airborne, nose up: tilt down", S{30, 0, 8, 0, false}, P{false, true}},
      {"airborne, nose down: tilt up", S{-35, 0, 8, 0, false}, P{true, false}},
      {"airborne, level with the ground ahead: nothing", S{-8, 0, 8, -10, false}, P{false, false}},
      {"airborne, turning fast toward nose up: tilt down early", S{0, 80, 8, 0, false}, P{false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Autopilot::Decide(c.sense), c.pedals);
  }
}

}  // namespace cragway::test
