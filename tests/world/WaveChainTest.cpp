// The oil surface's springs, stepped on their own at the game's physics step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "world/WaveChain.h"

namespace cragway::test {
namespace {

constexpr float kDt = 0.02f;

struct Chain {
  WaveChain chain;
  WaveChain::Springs springs;
  std::vector<float> u, w, next;
  explicit Chain(size_t n) : u(n, 0), w(n, 0), next(n, 0) {}
  void Step() {
    chain.Step(springs, u.data(), w.data(), next.data(), u.size(), kDt);
    w = next;
    for (size_t j = 0; j < u.size(); ++j) u[j] += w[j] * kDt;
  }
  float Largest() const {
    float m = 0;
    for (float x : u) m = std::max(m, std::fabs(x));
    return m;
  }
};

TEST(WaveChainTest, ALonePointSwingsAtItsRestSpringsFrequency) {
  Chain c(1);
  c.u[0] = 0.3f;
  // Count the time between the first two downward crossings of the rest place.
  std::vector<float> crossings;
  for (int i = 0; i < 400 && crossings.size() < 2; ++i) {
    const float before = c.u[0];
    c.Step();
    if (before > 0 && c.u[0] <= 0) crossings.push_back(static_cast<float>(i + 1) * kDt);
  }
  ASSERT_EQ(crossings.size(), 2u);
  EXPECT_NEAR(crossings[1] - crossings[0], 1.0f, 0.05f) << "period of a 1 Hz spring";
}

TEST(WaveChainTest, ADentPullsItsNeighboursDownAndTheSurfaceSettles) {
  Chain c(21);
  c.u[10] = -0.5f;
  for (int i = 0; i < 5; ++i) c.Step();
  EXPECT_LT(c.u[9], -0.01f);
  EXPECT_LT(c.u[11], -0.01f);
  EXPECT_NEAR(c.u[9], c.u[11], 1e-5f) << "the pull is the same on both sides";
  EXPECT_GT(c.u[10], -0.5f);
  // Level neighbours pull each other hardly at all: far points stay put early on.
  EXPECT_NEAR(c.u[0], 0, 1e-3f);
  for (int i = 0; i < 50 * 30; ++i) c.Step();
  EXPECT_LT(c.Largest(), 0.01f) << "30 s later";
}

TEST(WaveChainTest, AStirredSurfaceNeverGainsEnergyAtTheGamesStep) {
  Chain c(40);
  for (size_t j = 0; j < c.u.size(); ++j) c.u[j] = 0.4f * std::sin(static_cast<float>(j) * 2.3f);
  const float start = c.Largest();
  float worst = 0;
  for (int i = 0; i < 50 * 20; ++i) {
    c.Step();
    worst = std::max(worst, c.Largest());
  }
  EXPECT_LE(worst, start * 1.01f);
  EXPECT_LT(c.Largest(), start * 0.2f);
}

}  // namespace
}  // namespace cragway::test
