// Box2D times each step, island and time-of-impact query with the system
// clock for its b2Profile, which this engine never reads; on a headless ride
// those clock reads were about 5 % of the time. The library calls its timer
// through its procedure linkage table, so these definitions, linked into
// every program that uses the physics layer, take the place of its own: the
// timer reads nothing and reports 0 ms. Nothing else of Box2D changes.
#include <box2d/b2_timer.h>

#include "engine/physics2d/PhysicsWorld.h"

b2Timer::b2Timer() : m_start_sec(0), m_start_usec(0) {}
void b2Timer::Reset() {}
float b2Timer::GetMilliseconds() const { return 0.0f; }

namespace engine {
// Referenced by the world's constructor, so that this file is linked in.
void PhysicsWorld::UseQuietTimers() {}
}  // namespace engine
