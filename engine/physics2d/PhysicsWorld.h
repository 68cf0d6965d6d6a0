// The Box2D world behind Physics2D and the components (internal to the
// physics layer). It owns the b2World, the layer matrix and the queues that
// keep Box2D in step with the scene:
//   - colliders waiting for fixtures, joints waiting for their bodies,
//   - bodies and colliders whose transforms a script moved,
//   - contact pairs, from which enter/stay/exit callbacks are made after
//     each step.
// Everything is kept in vectors in a fixed order, so the same inputs give
// the same simulation.
// Code: PhysicsWorld.cpp (life and step), PhysicsQueues.cpp (registration,
// pending work, Flush), StaticShapes.cpp (the index for vertical rays),
// PhysicsContacts.cpp (filter, pairs, callbacks), Effectors.cpp (forces).
#pragma once

#include <box2d/box2d.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/Collision2D.h"

namespace engine {

class Collider2D;
class Rigidbody2D;
class Joint2D;
class Effector2D;
class Component;

inline b2Vec2 ToB2(Vec2 v) { return {v.x, v.y}; }
inline Vec2 FromB2(const b2Vec2& v) { return {v.x, v.y}; }
// Rotation about z of a world rotation, in radians.
float ZAngle(const Quat& q);

// Settings that outlive a world (until the runtime resets).
struct PhysicsSettings {
  Vec2 gravity{0, -9.81f};
  bool queriesHitTriggers = true;
  bool queriesStartInColliders = true;
  int velocityIterations = 8;
  int positionIterations = 3;
  uint32_t matrix[32];
  PhysicsSettings() {
    for (auto& m : matrix) m = 0xFFFFFFFFu;
  }
  static PhysicsSettings& Get();
  static void Reset() { Get() = PhysicsSettings(); }
};

// Physics2D::setStepTiming: kept apart from the settings, which a reset clears.
struct StepTiming {
  bool on = false;
  double seconds = 0;
  static StepTiming& Get();
};

class PhysicsWorld final : public b2ContactListener, public b2ContactFilter, public b2DestructionListener {
 public:
  static PhysicsWorld& Get();
  static PhysicsWorld* Peek() { return instance_.get(); }
  static void Shutdown();

  PhysicsWorld();
  ~PhysicsWorld() override;

  b2World& world() { return *world_; }
  b2Body* ground() const { return ground_; }
  uint64_t steps() const { return steps_; }
  float lastInvDt() const { return invDt_; }

  // Full step: flush, effectors, Box2D, transforms, joint breaks, callbacks.
  void Step(float dt);
  // Brings Box2D up to date with the scene (pending fixtures, joints, moves).
  void Flush();

  // ---- registration (components call these) ----
  void addBody(Rigidbody2D* rb);
  void removeBody(Rigidbody2D* rb);
  void queueAttach(Collider2D* c);
  void unqueueAttach(Collider2D* c);
  void queueJoint(Joint2D* j);
  void unqueueJoint(Joint2D* j);
  void watchJoint(Joint2D* j);    // has a finite break limit
  void unwatchJoint(Joint2D* j);
  void addEffector(Effector2D* e);
  void removeEffector(Effector2D* e);
  void queueBodyPose(Rigidbody2D* rb);
  void queueColliderPose(Collider2D* c);
  void forget(Collider2D* c);
  void forget(Rigidbody2D* rb);
  void queueWrite(Rigidbody2D* rb);
  void queueMove(Rigidbody2D* rb);
  void markMassDirty(Rigidbody2D* rb);
  // Re-filters every fixture (after a matrix change).
  void RefilterAll();
  void resortBodies() { bodiesSorted_ = false; }

  // Transforms of physics objects report their changes here.
  static TransformObserver& Observer();
  void onTransformChange(Transform& t, TransformObserver::Change what);
  bool writingTransforms() const { return writing_; }

  // ---- b2ContactFilter / b2ContactListener / b2DestructionListener ----
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
  void BeginContact(b2Contact* contact) override;
  void EndContact(b2Contact* contact) override;
  void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
  void SayGoodbye(b2Joint* joint) override;
  void SayGoodbye(b2Fixture*) override {}

  // ---- static shapes by x (for vertical ray casts) ----
  // The fixture children of enabled static bodies on the layers of one query
  // mask (the last one asked for), bucketed by x with Box2D's AABB margin, so
  // that the cells at x hold every such shape a vertical ray at x can hit.
  // Rebuilt on first use after a change, which its maker reports:
  // touchShapes() for a body's type, or a static body's pose or enabled
  // state; touchShapes(body, layer) when shapes on `body` and `layer` come,
  // go or move (a layer change reports the old and the new layer). Shapes on
  // bodies that are not static move every step and are not bucketed: the
  // ones on the mask's layers are listed (`moving`), and a ray tests each
  // against its fixture's current bounds. That list is made again on first
  // use after such a shape came or went on one of the mask's layers.
  struct StaticShape {
    b2Fixture* fixture;
    int32 child;
    b2AABB box;  // widened by the margin
  };
  struct StaticShapes {
    float minX = 0, maxX = 0, cellWidth = 1;
    std::vector<uint32_t> cellStart;  // cell i holds items[cellStart[i] .. cellStart[i + 1])
    std::vector<uint32_t> items;      // indices into shapes
    std::vector<StaticShape> shapes;
    uint32_t mask = 0;  // the layers indexed
    struct MovingShape {
      b2Fixture* fixture;
      int32 child;
    };
    std::vector<MovingShape> moving;  // shapes on the mask's layers on bodies that are not static
    // The shapes whose widened x range may contain x.
    template <class F>
    void forEachAt(float x, F&& visit) const;
  };
  void touchShapes() { ++shapeRevision_; }
  void touchShapes(const b2Body* body, int layer) {
    if (!((staticShapes_.mask >> layer) & 1u)) return;
    if (body->GetType() == b2_staticBody) ++shapeRevision_;
    else ++movingRevision_;
  }
  const StaticShapes& staticShapes(uint32_t mask);

  static Collider2D* ColliderOf(const b2Fixture* f) {
    return reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
  }

 private:
  static void UseQuietTimers();  // Box2DTimers.cpp
  void listMovingShapes();
  struct PairKey {
    uint64_t lo, hi;
    bool operator==(const PairKey& o) const { return lo == o.lo && hi == o.hi; }
  };
  struct Pair {
    PairKey key{0, 0};  // instance ids: the colliders may be gone when the pair is released
    Collider2D* a = nullptr;
    Collider2D* b = nullptr;
    Ref<Collider2D> refA, refB;
    std::vector<b2Contact*> contacts;
    Vec2 enterVelocity;  // of a relative to b, before the impact
    bool trigger = false;
    bool touching = false;     // as last reported
    bool beganInStep = false;  // a contact began since the last report
    bool live = false;
  };
  struct Event {
    enum Kind : uint8_t { Enter, Stay, Exit };
    Kind kind;
    bool trigger;
    Ref<Collider2D> a, b;
    Collision2D collision;  // as a sees it (collisions only)
  };
  struct PairKeyHash {
    size_t operator()(const PairKey& k) const { return std::hash<uint64_t>()(k.lo * 0x9E3779B97F4A7C15ull ^ k.hi); }
  };

  Pair* findPair(Collider2D* a, Collider2D* b, bool create);
  void releasePair(uint32_t index);
  void applyEffectors(float dt);
  void applyMoves(float dt);
  void finishMoves();
  void restKinematics(float dt);
  void writeTransforms();
  void checkJointBreaks();
  void collectEvents();
  void dispatchEvents();
  void fillCollision(const Pair& p, Collision2D& out, bool entering) const;
  static bool HasListeners(Collider2D* c, uint32_t hook);
  static void Deliver(Collider2D* receiverCollider, const Event& e, bool mirrored);
  void sortBodies();

  static std::unique_ptr<PhysicsWorld> instance_;

  std::unique_ptr<b2World> world_;
  b2Body* ground_ = nullptr;
  uint64_t steps_ = 0;
  uint64_t nextOrder_ = 1;
  float invDt_ = 50;
  bool writing_ = false;
  bool stepping_ = false;
  bool bodiesSorted_ = true;
  uint64_t rng_ = 0x853C49E6748FEA9Bull;

  std::vector<Rigidbody2D*> bodies_;
  std::vector<Collider2D*> attachQueue_;
  std::vector<Joint2D*> jointQueue_;
  std::vector<Joint2D*> watchedJoints_;
  std::vector<Effector2D*> effectors_;
  std::vector<Rigidbody2D*> bodyPoses_;
  std::vector<Collider2D*> colliderPoses_;
  std::vector<Rigidbody2D*> writes_;
  std::vector<Rigidbody2D*> moves_;
  std::vector<Rigidbody2D*> massDirty_;
  std::vector<b2Contact*> disabledContacts_;  // switched off by a one-way platform for their lifetime

  std::vector<Pair> pairs_;
  std::vector<uint32_t> freePairs_;
  std::unordered_map<PairKey, uint32_t, PairKeyHash> pairIndex_;  // lookup only; never iterated
  std::vector<Event> events_;
  std::vector<Joint2D*> broken_;
  std::vector<const b2Fixture*> scratchFixtures_;
  uint64_t shapeRevision_ = 1;
  uint64_t movingRevision_ = 1, movingBuiltAt_ = 0;
  uint64_t shapesBuiltAt_ = 0;
  StaticShapes staticShapes_;

 public:
  float nextRandom();  // uniform in [-1, 1), deterministic per world
};

template <class F>
void PhysicsWorld::StaticShapes::forEachAt(float x, F&& visit) const {
  if (shapes.empty() || !(x >= minX && x <= maxX)) return;
  size_t cells = cellStart.size() - 1;
  size_t cell = std::min(cells - 1, static_cast<size_t>((x - minX) / cellWidth));
  for (uint32_t i = cellStart[cell]; i < cellStart[cell + 1]; ++i) {
    const StaticShape& s = shapes[items[i]];
    if (x >= s.box.lowerBound.x && x <= s.box.upperBound.x) visit(s);
  }
}

}  // namespace engine
