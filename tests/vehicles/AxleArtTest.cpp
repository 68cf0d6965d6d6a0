// The drawn axle arms and springs: they turn (and springs stretch) exactly as
// the plain Euler round trip would place them, under parents of every kind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ostream>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "tests/support/TestEnvironment.h"
#include "vehicles/AxleScript.h"
#include "vehicles/SuspensionScript.h"

namespace cragway::test {
namespace {

using namespace engine;

// The arm's rotation as set through its world Euler angles.
Quat ReferenceRotation(Transform& t, Vec3 wheelPosition) {
  Vec3 own = t.position();
  // The angle points from the wheel to the arm: an arm at (1, 1) with the wheel at (0, 0) gives 45
  // degrees.
  float angle = std::atan2(own.y - wheelPosition.y, own.x - wheelPosition.x) * AxleScript::kDegreesPerRadian;
  Vec3 euler = t.eulerAngles();
  // Only z is replaced; x and y come from the current world rotation, which is why tilted arms and
  // parents get cases of their own.
  Quat world = Quat::Euler(euler.x, euler.y, angle);
  Transform* p = t.parent();
  // World rotation is parent times local, so the parent's inverse goes on the left to get back to
  // the local one.
  return (p ? p->rotation().inverse() * world : world).normalized();
}

struct ParentCase {
  const char* name;
  bool hasParent;
  Vec3 parentEuler;  // degrees
  Vec3 ownEuler;     // the arm's own local rotation before the first frame
};

// gtest finds this by argument-dependent lookup, so it must stay in ParentCase's namespace.
void PrintTo(const ParentCase& c, std::ostream* os) { *os << c.name; }

class AxleArtTest : public WorldTest, public ::testing::WithParamInterface<ParentCase> {};

// Each round poses wheel and chassis, computes the expected rotation and scale from that pose,
// then runs one frame and compares what the scripts set.
TEST_P(AxleArtTest, ArmsAndSpringsMatchTheEulerRoundTrip) {
  const ParentCase& c = GetParam();
  GameObject* chassis = GameObject::Create("chassis");
  chassis->transform().setPosition(Vec3{1.5f, -0.25f, 0.5f});
  chassis->transform().setEulerAngles(c.parentEuler);
  GameObject* wheel = GameObject::Create("wheel");
  auto arm = [&](const char* name, bool spring) -> Transform& {
    // Without a parent the arms stand at the scene root, and turning the chassis leaves them where
    // they are.
    GameObject* g = c.hasParent ? GameObject::CreateChild(*chassis, name) : GameObject::Create(name);
    g->transform().setLocalPosition(Vec3{0.7f, 0.3f, 0});
    g->transform().setLocalEulerAngles(c.ownEuler);
    AxleScript* s = spring ? g->AddComponent<SuspensionScript>() : g->AddComponent<AxleScript>();
    s->wheel.reset(wheel);
    return g->transform();
  };
  Transform& axle = arm("axle", false);
  Transform& spring = arm("spring", true);
  Frames(1, 1.0 / 60);  // Start: the springs' rest length
  // The wheel has not been moved yet, so the rest length is measured to the origin. For the root
  // case it is the length of (0.7, 0.3, 0), about 0.76.
  const float rest = Vec3::Distance(spring.position(), Vec3{0, 0, 0});
  for (int i = 0; i < 48; ++i) {
    // The wheel goes round the arms, close and far, and the chassis turns.
    float a = static_cast<float>(i) * 0.41f;
    // Runs from 0.2 to 0.6 in steps of 0.05, then starts over, so springs are both squeezed and
    // stretched.
    float r = 0.2f + 0.05f * static_cast<float>(i % 9);
    Vec3 w = Vec3{1.5f + r * std::cos(a), -0.25f + r * std::sin(a), 0.1f};
    wheel->transform().setPosition(w);
    Vec3 pe = c.parentEuler;
    // Has to come before the references, because turning the chassis also moves and turns its
    // child arms.
    chassis->transform().setEulerAngles({pe.x, pe.y, pe.z + 7.0f * static_cast<float>(i)});
    // Taken before the frame, since the script then overwrites the rotation whose x and y the
    // reference reads.
    Quat wantAxle = ReferenceRotation(axle, w);
    float d = Vec3::Distance(spring.position(), w) / rest;
    // Thickness works against the stretch: d = 1.1 gives 0.8, while d = 1.2 gives 0.6 and is held
    // at 0.75. Below d = 0.5 it stays at 2.
    Vec3 wantScale{d, std::clamp((1 - d) * 2 + 1, 0.75f, 2.0f), 1};
    Quat wantSpring = ReferenceRotation(spring, w);
    Frames(1, 1.0 / 60);
    std::string at = std::string(c.name) + " frame " + std::to_string(i);
    EXPECT_EQ(axle.localRotation(), wantAxle) << at;
    EXPECT_EQ(spring.localRotation(), wantSpring) << at;
    EXPECT_EQ(spring.localScale(), wantScale) << at;
  }
}

INSTANTIATE_TEST_SUITE_P(Parents, AxleArtTest,
                         ::testing::Values(ParentCase{"root", false, {0, 0, 0}, {0, 0, 0}},
                                           ParentCase{"flat chassis", true, {0, 0, 12}, {0, 0, -40}},
                                           ParentCase{"chassis tilted out of the plane", true, {8, -11, 3}, {0, 0, 0}},
                                           ParentCase{"arm tilted out of the plane", true, {0, 0, 20}, {15, 0, 5}}),
                         [](const auto& info) {
                           // gtest allows only letters, digits and underscores in these names, so
                           // "flat chassis" becomes flat_chassis; the results must also differ
                           // from one another.
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
}  // namespace cragway::test
