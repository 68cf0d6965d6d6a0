// The built-in driver's choices from what it sees.

#include <gtest/gtest.h>

#include "level/Autopilot.h"

namespace cragway::test {

// Decide gets a single Sense and no driver object, so each row stands alone. The first flag of
// Pedals is the throttle and the second the brake; in the air they tilt the nose up and down.
TEST(AutopilotTest, PedalsFollowWhatTheDriverSees) {
  using S = Autopilot::Sense;
  using P = Autopilot::Pedals;
  struct Case {
    const char* what;
    S sense;
    P pedals;
  };
  // Many rows are near pairs that show where a choice flips. Toward a dip of -14, speed 10 coasts
  // and speed 12 brakes, but at 12 with the nose turning at -60 the brake is released. Angles are
  // judged against the slope: 36 on a slope of 33 keeps the throttle, while 60 on level ground
  // brakes. Airborne rows omit slopeHere, as there is no ground below. When a threshold in Decide
  // moves, check both rows of a pair.
  const Case cases[] = {
      // S{angle, angularVelocity, speed, slopeAhead, grounded, slopeHere}
      {"level ground: throttle", S{0, 0, 5, 0, true, 0}, P{true, false}},
      {"uphill: throttle", S{20, 0, 3, 25, true, 18}, P{true, false}},
      {"steep climb, chassis along the slope: throttle", S{36, 5, 3, 32, true, 33}, P{true, false}},
      {"nose far up on the ground: brake", S{60, 10, 2, 10, true, 0}, P{false, true}},
      {"wheelie on a climb: brake", S{70, 10, 2, 30, true, 28}, P{false, true}},
      {"nose rising against the ground: let go", S{28, 30, 4, 10, true, 5}, P{false, false}},
      {"steep descent, fast: brake", S{-25, 0, 12, -25, true, -25}, P{false, true}},
      {"steep descent, slow: throttle", S{-25, 0, 3, -25, true, -25}, P{true, false}},
      {"downhill with speed: coast", S{-12, 0, 7, -12, true, -12}, P{false, false}},
      {"on a lip before a drop: throttle to fly", S{10, 0, 5, -30, true, 5}, P{true, false}},
      {"tipping over a crest nose first: throttle", S{-50, -60, 5, -30, true, -15}, P{true, false}},
      {"fast with the nose already over an edge: no brake", S{-40, 0, 12, -30, true, -22}, P{false, false}},
      {"nose falling onto a sagging bridge: throttle", S{-12, -120, 9, -8, true, -13}, P{true, false}},
      {"nose falling, but slow: coast as on any descent", S{-8, -90, 6, -8, true, -10}, P{false, false}},
      {"nose turning down slower than a dive: coast as on any descent", S{-12, -60, 9, -8, true, -13}, P{false, false}},
      {"a little fast toward a dip: coast", S{0, 0, 10, -14, true, 2}, P{false, false}},
      {"much too fast toward a dip: brake", S{0, 0, 12, -14, true, 2}, P{false, true}},
      {"much too fast toward a dip, nose on its way down: no brake", S{-3, -60, 12, -14, true, 2}, P{false, false}},
      {"steep descent, fast, nose on its way down: no brake", S{-22, -60, 12, -25, true, -25}, P{false, false}},
      {"airborne, nose up: tilt down", S{30, 0, 8, 0, false}, P{false, true}},
      {"airborne, nose down: tilt up", S{-35, 0, 8, 0, false}, P{true, false}},
      {"airborne, level with the ground ahead: nothing", S{-8, 0, 8, -10, false}, P{false, false}},
      {"airborne, turning fast toward nose up: tilt down early", S{0, 80, 8, 0, false}, P{false, true}},
  };
  for (const Case& c : cases) {
    // Names the failing row, since all rows share one expectation.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Autopilot::Decide(c.sense), c.pedals);
  }
}

}  // namespace cragway::test
