// The segmented gauges of the interface.
#include "engine/core/GameObject.h"
#include "level/FuelGaugeScript.h"
#include "level/GaugeScript.h"
#include "tests/support/TestEnvironment.h"

using namespace engine;

namespace cragway::test {
namespace {

// Drives a gauge through one shared table of values, running a frame after each change and then
// counting the active segments. The first test fills the indicator lists by hand and also checks
// the alarms; the second expects the script to have picked up its object's own children.
struct Case {
  float value;
  int lit;        // of 10 indicators
  int alarmsLit;  // of 3 alarm indicators
};
// The lit count is the value times ten, rounded up: 0.35 gives 3.5 and lights 4, and 0.0001 still
// lights one. Alarms match the lit count up to 3 and go dark above it.
const Case kCases[] = {
    {1.0f, 10, 0}, {0.35f, 4, 0}, {0.25f, 3, 3}, {0.15f, 2, 2}, {0.0f, 0, 0}, {0.0001f, 1, 1}, {-0.5f, 0, 0},
};

int ActiveCount(const std::vector<Ref<GameObject>>& segments) {
  int n = 0;
  for (const auto& s : segments) n += s->activeSelf() ? 1 : 0;
  return n;
}

class GaugeTest : public WorldTest {};

TEST_F(GaugeTest, SegmentsAndWarningSegmentsLightByValue) {
  GameObject* g = GameObject::Create("Gauge");
  auto* gauge = g->AddComponent<GaugeScript>();
  for (int i = 0; i < 10; ++i) gauge->indicators.emplace_back(GameObject::CreateChild(*g, "Segment"));
  for (int i = 0; i < 3; ++i) gauge->alarmIndicators.emplace_back(GameObject::CreateChild(*g, "Warning"));
  for (const Case& c : kCases) {
    gauge->value = c.value;
    Frames(1);
    EXPECT_EQ(ActiveCount(gauge->indicators), c.lit) << c.value;
    EXPECT_EQ(ActiveCount(gauge->alarmIndicators), c.alarmsLit) << c.value;
    // Lit segments are the first ones.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(gauge->indicators[static_cast<size_t>(i)]->activeSelf(), i < c.lit);
  }
}

TEST_F(GaugeTest, TheFuelGaugeUsesItsChildren) {
  GameObject* g = GameObject::Create("FuelGauge");
  // Kept inactive until the ten children and the script are in place, so activation comes last.
  g->SetActive(false);
  for (int i = 0; i < 10; ++i) GameObject::CreateChild(*g, "Segment");
  auto* gauge = g->AddComponent<FuelGaugeScript>();
  g->SetActive(true);
  ASSERT_EQ(gauge->indicators.size(), 10u);
  for (const Case& c : kCases) {
    gauge->value = c.value;
    Frames(1);
    EXPECT_EQ(ActiveCount(gauge->indicators), c.lit) << c.value;
  }
}

}  // namespace
}  // namespace cragway::test
