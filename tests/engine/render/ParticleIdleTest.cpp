// A stopped particle system without particles does no work; what it shows
// and what it does when played again must not depend on the frames it idled.
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/ParticleSystem.h"
#include "tests/support/TestEnvironment.h"

using namespace engine;

namespace cragway::test {
namespace {

using ParticleIdle = WorldTest;

ParticleSystem* MakeSystem(SimulationSpace space) {
  auto* p = GameObject::Create("FX")->AddComponent<ParticleSystem>();
  p->playOnAwake = false;
  p->simulationSpace = space;
  p->rateOverTime = MinMaxCurve(30.0f, 60.0f);
  p->startLifetime = MinMaxCurve(0.1f, 0.3f);
  p->startSpeed = MinMaxCurve(1.0f, 3.0f);
  p->startSize = MinMaxCurve(0.2f, 0.5f);
  p->duration = 1;
  p->bursts = {{0.05f, 2, 6}};
  return p;
}

TEST_F(ParticleIdle, IdleFramesChangeNothingAndBoundsFollowTheObject) {
  for (SimulationSpace space : {SimulationSpace::World, SimulationSpace::Local}) {
    SCOPED_TRACE(static_cast<int>(space));
    // `rested` idles for many frames (moved meanwhile) between two plays;
    // `direct` is played again at once: both must emit the same particles.
    ParticleSystem* rested = MakeSystem(space);
    ParticleSystem* direct = MakeSystem(space);
    for (ParticleSystem* p : {rested, direct}) {
      p->Play();
      for (int i = 0; i < 20; ++i) p->Simulate(1.0f / 60);
      p->Stop();
      for (int i = 0; i < 30; ++i) p->Simulate(1.0f / 60);  // every particle dies
      ASSERT_EQ(p->particleCount(), 0);
    }
    const float idleTime = rested->time();
    rested->transform().setPosition({4, -2, 1});
    for (int i = 0; i < 50; ++i) rested->Simulate(1.0f / 60);
    EXPECT_EQ(rested->time(), idleTime);
    EXPECT_EQ(rested->particleCount(), 0);
    Bounds idle = rested->bounds();
    EXPECT_EQ(idle.center, (Vec3{4, -2, 1}));  // an empty system is culled at its object
    EXPECT_EQ(idle.extents, Vec3{});

    rested->transform().setPosition({0, 0, 0});
    rested->Play();
    direct->Play();
    for (int i = 0; i < 15; ++i) {
      SCOPED_TRACE(i);
      rested->Simulate(1.0f / 60);
      direct->Simulate(1.0f / 60);
      ASSERT_EQ(rested->particleCount(), direct->particleCount());
      Bounds a = rested->bounds(), b = direct->bounds();
      EXPECT_EQ(a.center, b.center);
      EXPECT_EQ(a.extents, b.extents);
    }
    EXPECT_GT(rested->particleCount(), 0);
  }
}

TEST_F(ParticleIdle, ParticlesEmittedIntoAnIdleSystemAreBoundedAtTheObjectUntilSimulated) {
  ParticleSystem* p = MakeSystem(SimulationSpace::World);
  p->startSpeed = MinMaxCurve(2.0f);
  p->startLifetime = MinMaxCurve(5.0f);
  for (int i = 0; i < 5; ++i) p->Simulate(1.0f / 60);  // idle: never played
  p->transform().setPosition({3, 1, 0});
  p->Emit(4);
  ASSERT_EQ(p->particleCount(), 4);
  EXPECT_EQ(p->bounds().center, (Vec3{3, 1, 0}));
  EXPECT_EQ(p->bounds().extents, Vec3{});
  // The next step moves them and bounds them; they keep living while stopped.
  p->Simulate(0.25f);
  EXPECT_EQ(p->particleCount(), 4);
  EXPECT_GT(p->bounds().center.y, 1.3f);  // moved up the cone from y = 1
}

TEST_F(ParticleIdle, ARestingSystemInTheFrameLoopWakesForPlayAndEmit) {
  ParticleSystem* p = MakeSystem(SimulationSpace::World);
  p->startLifetime = MinMaxCurve(0.2f);
  Frames(10);  // never played: rests
  EXPECT_EQ(p->particleCount(), 0);
  p->Emit(3);
  Frames(1, 0.1);
  EXPECT_EQ(p->particleCount(), 3);
  EXPECT_GT(p->bounds().center.y, 0.05f);  // they moved in the frame
  Frames(2, 0.1);
  EXPECT_EQ(p->particleCount(), 0);  // and died after their lifetime
  p->Play();
  Frames(3, 0.1);
  EXPECT_GT(p->particleCount(), 0);
  EXPECT_GT(p->time(), 0.25f);
  p->Stop();
  Frames(5, 0.1);
  EXPECT_EQ(p->particleCount(), 0);
  const float stoppedAt = p->time();
  p->gameObject().SetActive(false);
  p->gameObject().SetActive(true);
  Frames(3, 0.1);
  EXPECT_EQ(p->time(), stoppedAt);
  p->Play();
  Frames(1, 0.1);
  EXPECT_GT(p->time(), stoppedAt);
}

}  // namespace
}  // namespace cragway::test
