// Hinge motors and limits, springs, joint breaking.
#include <cmath>

#include "engine/physics2d/FixedJoint2D.h"
#include "engine/physics2d/HingeJoint2D.h"
#include "engine/physics2d/SpringJoint2D.h"
#include "tests/engine/physics2d/PhysicsTestSupport.h"

using namespace engine;
using namespace cragway::test;

namespace {

// Counts the joint breaks its object hears of.
class BreakProbe : public Component {
  ENGINE_COMPONENT(BreakProbe)
  int breaks = 0;
  Joint2D* last = nullptr;
  void OnJointBreak2D(Joint2D& j) override {
    ++breaks;
    last = &j;
  }
};
ENGINE_REGISTER_COMPONENT(BreakProbe)

class HingeMotorTest : public PhysicsTest, public ::testing::WithParamInterface<float> {};

TEST_P(HingeMotorTest, MotorDrivesTheConnectedWheelToItsSpeed) {
  // An axle held in place carries the hinge; the wheel is its connected body.
  auto* axle = GameObject::Create("axle");
  axle->AddComponent<Rigidbody2D>()->setBodyType(RigidbodyType2D::Kinematic);
  GameObject* wheel = MakeBall({0, 0}, 0.5f);
  auto* hinge = axle->AddComponent<HingeJoint2D>();
  hinge->setConnectedBody(wheel->GetComponent<Rigidbody2D>());
  hinge->setMotor({GetParam(), 1000});
  EXPECT_TRUE(hinge->useMotor());
  Steps(50);
  auto* rb = wheel->GetComponent<Rigidbody2D>();
  EXPECT_NEAR(rb->angularVelocity(), GetParam(), std::fabs(GetParam()) * 0.01f);
  EXPECT_NEAR(hinge->jointSpeed(), GetParam(), std::fabs(GetParam()) * 0.01f);
  EXPECT_NEAR(rb->position().y, 0, 1e-3);  // held at the anchor against gravity
}

INSTANTIATE_TEST_SUITE_P(Speeds, HingeMotorTest, ::testing::Values(-1500.0f, 360.0f));

TEST_F(PhysicsTest, HingeLimitsHoldThePendulum) {
  GameObject* bob = MakeBox({1, 0}, {0.2f, 0.2f}, true);
  auto* hinge = bob->AddComponent<HingeJoint2D>();
  hinge->setAnchor({-1, 0});  // the world point (0, 0)
  hinge->setLimits({-30, 30});
  hinge->setUseLimits(true);
  Steps(100);
  // The pendulum would hang at -90 degrees; the limit holds it at -30.
  Vec2 p = bob->transform().position().xy();
  EXPECT_NEAR(std::atan2(p.y, p.x) * kRad2Deg, -30, 2.0f);  // within Box2D's angular slop
  EXPECT_NEAR(hinge->connectedAnchor().x, 0, 1e-5);
}

TEST_F(PhysicsTest, SpringHangsAtRestLengthPlusSag) {
  GameObject* bob = MakeBox({0, -1}, {0.2f, 0.2f}, true);
  auto* rb = bob->GetComponent<Rigidbody2D>();
  auto* spring = bob->AddComponent<SpringJoint2D>();
  spring->setConnectedAnchor({0, 0});
  spring->setDistance(1);
  spring->setFrequency(2);
  spring->setDampingRatio(3);
  EXPECT_FLOAT_EQ(spring->dampingRatio(), 1.0f);  // kept in 0..1
  spring->setDampingRatio(-1);
  EXPECT_FLOAT_EQ(spring->dampingRatio(), 0.0f);
  spring->setDampingRatio(0.7f);
  Steps(300);
  // k = m (2 pi f)^2; sag = m g / k = g / (2 pi f)^2
  float sag = 9.81f / std::pow(2 * kPi * 2, 2.0f);
  EXPECT_NEAR(rb->position().y, -(1 + sag), 0.01f);
}

TEST_F(PhysicsTest, SpringWithZeroFrequencyIsARod) {
  GameObject* bob = MakeBox({0, -2}, {0.2f, 0.2f}, true);
  auto* spring = bob->AddComponent<SpringJoint2D>();
  spring->setConnectedAnchor({0, 0});  // the world origin
  spring->setFrequency(0);
  Steps(100);
  EXPECT_NEAR(bob->transform().position().y, -2, 0.01f);  // distance measured when made: 2
  EXPECT_NEAR(spring->distance(), 2, 1e-5);
}

struct BreakCase {
  const char* name;
  bool hinge;
  float breakForce, breakTorque;
  bool breaks;
};

class BreakTest : public PhysicsTest, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(BreakTest, JointBreaksOnceWhenOverloaded) {
  const BreakCase& tc = GetParam();
  // A 1 kg box held 1 m beside its anchor: reaction force 9.81 N, torque 9.81 N m.
  GameObject* box = MakeBox({1, 0}, {0.2f, 0.2f}, true);
  auto* probe = box->AddComponent<BreakProbe>();
  Joint2D* joint;
  if (tc.hinge) joint = box->AddComponent<HingeJoint2D>();
  else joint = box->AddComponent<FixedJoint2D>();
  static_cast<AnchoredJoint2D*>(joint)->setAnchor({-1, 0});
  joint->setBreakForce(tc.breakForce);
  joint->setBreakTorque(tc.breakTorque);
  Ref<Joint2D> ref(joint);
  Steps(30);
  EXPECT_EQ(probe->breaks, tc.breaks ? 1 : 0);
  EXPECT_EQ(static_cast<bool>(ref), !tc.breaks) << "a broken joint is destroyed";
  float y = box->transform().position().y;
  if (tc.breaks) EXPECT_LT(y, -1.0f);
  else EXPECT_GT(y, -1.5f);
}

INSTANTIATE_TEST_SUITE_P(Limits, BreakTest,
                         ::testing::Values(BreakCase{"HingeForce", true, 5, INFINITY, true},
                                           BreakCase{"HingeHolds", true, 50, INFINITY, false},
                                           BreakCase{"FixedTorque", false, INFINITY, 5, true},
                                           BreakCase{"FixedHolds", false, 50, 50, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, DisabledJointLetsGoAndReenabledJoinsAgain) {
  GameObject* box = MakeBox({0, 0}, {0.2f, 0.2f}, true);
  auto* hinge = box->AddComponent<HingeJoint2D>();
  Steps(10);
  EXPECT_NEAR(box->transform().position().y, 0, 1e-3);
  hinge->setEnabled(false);
  Steps(10);
  EXPECT_LT(box->transform().position().y, -0.1f);
  EXPECT_FALSE(hinge->isActive());
  hinge->setEnabled(true);  // joins where it is now
  float y = box->transform().position().y;
  Steps(10);
  EXPECT_TRUE(hinge->isActive());
  EXPECT_NEAR(box->transform().position().y, y, 0.01f);
}

TEST_F(PhysicsTest, JointWaitsForItsConnectedBodyToBeActive) {
  GameObject* a = MakeBox({0, 0}, {0.2f, 0.2f}, true);
  GameObject* b = MakeBox({1, 0}, {0.2f, 0.2f}, true);
  b->SetActive(false);
  auto* j = a->AddComponent<FixedJoint2D>();
  j->setConnectedBody(b->GetComponent<Rigidbody2D>());
  Steps(1);
  EXPECT_FALSE(j->isActive());
  b->SetActive(true);
  Steps(1);
  EXPECT_TRUE(j->isActive());
  b->SetActive(false);  // its body goes, the joint with it
  EXPECT_FALSE(j->isActive());
}

}  // namespace

namespace {

TEST_F(PhysicsTest, InstantiatedCopyJoinsItsOwnBodies) {
  auto* root = GameObject::Create("pendulum");
  GameObject* pivot = GameObject::CreateChild(*root, "pivot");
  pivot->AddComponent<Rigidbody2D>()->setBodyType(RigidbodyType2D::Static);
  GameObject* bob = GameObject::CreateChild(*root, "bob");
  bob->transform().setLocalPosition({0, -1});
  bob->AddComponent<Rigidbody2D>();
  bob->AddComponent<CircleCollider2D>()->setRadius(0.1f);
  auto* spring = bob->AddComponent<SpringJoint2D>();
  spring->setConnectedBody(pivot->GetComponent<Rigidbody2D>());
  spring->setAutoConfigureConnectedAnchor(false);
  spring->setFrequency(0);

  GameObject* copy = Instantiate(*root, Vec3{10, 0, 0}, Quat::Identity());
  auto* copiedSpring = copy->FindChild("bob")->GetComponent<SpringJoint2D>();
  EXPECT_EQ(copiedSpring->connectedBody(), copy->FindChild("pivot")->GetComponent<Rigidbody2D>());
  Steps(50);
  EXPECT_NEAR(copy->FindChild("bob")->transform().position().x, 10, 1e-3);
  EXPECT_NEAR(copy->FindChild("bob")->transform().position().y, -1, 1e-2);
  EXPECT_NEAR(bob->transform().position().y, -1, 1e-2);
}

}  // namespace

namespace {

TEST_F(PhysicsTest, HeldKinematicChainSleepsAndWakesWhenMovedOrReleased) {
  // Two kinematic links whose hinge anchors do not meet: neither can be moved
  // to close the gap, so only resting puts the chain to sleep.
  auto* top = GameObject::Create("top");
  top->transform().setPosition({0, 2});
  auto* topBody = top->AddComponent<Rigidbody2D>();
  topBody->setBodyType(RigidbodyType2D::Kinematic);
  auto* link = GameObject::Create("link");
  link->transform().setPosition({0, 0});
  auto* linkBody = link->AddComponent<Rigidbody2D>();
  linkBody->setBodyType(RigidbodyType2D::Kinematic);
  link->AddComponent<CircleCollider2D>()->setRadius(0.2f);
  auto* hinge = top->AddComponent<HingeJoint2D>();
  hinge->setAutoConfigureConnectedAnchor(false);
  hinge->setAnchor({0, -0.5f});
  hinge->setConnectedAnchor({0, 0.5f});
  hinge->setConnectedBody(linkBody);
  Steps(5);
  EXPECT_TRUE(topBody->IsAwake());
  Steps(50);
  EXPECT_TRUE(topBody->IsSleeping());
  EXPECT_TRUE(linkBody->IsSleeping());

  // A script move wakes the body and takes it there.
  topBody->MovePosition({1, 2});
  Steps(1);
  EXPECT_NEAR(topBody->position().x, 1.0f, 1e-4f);
  EXPECT_TRUE(topBody->IsAwake());

  // Released, the link is pulled to the hinge under the moved top (1, 1.5).
  linkBody->setBodyType(RigidbodyType2D::Dynamic);
  Steps(30);
  EXPECT_TRUE(linkBody->IsAwake());
  EXPECT_GT(linkBody->position().x, 0.5f);
  EXPECT_GT(linkBody->position().y, 0.5f);
}

}  // namespace
