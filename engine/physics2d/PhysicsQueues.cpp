// The physics world's queues: bodies, colliders, joints and effectors
// registering, the pending work a scene change leaves (fixtures, joints,
// poses, moves, masses) and Flush, which hands it to Box2D.
#include "engine/physics2d/PhysicsWorld.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Effector2D.h"
#include "engine/physics2d/Joint2D.h"
#include "engine/physics2d/Rigidbody2D.h"

namespace engine {

namespace {

// Looks the world up on each change, so the relay can outlive it; without a world the change is
// ignored.
class TransformRelay final : public TransformObserver {
 public:
  void OnTransformChange(Transform& t, Change what) override {
    if (PhysicsWorld* w = PhysicsWorld::Peek()) w->onTransformChange(t, what);
  }
};

// Entries are nulled rather than erased so that a queue can lose an item while Flush walks it by
// index; Flush skips the nulls.
template <class T>
void NullOut(std::vector<T*>& list, T* item) {
  for (auto& e : list)
    if (e == item) e = nullptr;
}

}  // namespace

TransformObserver& PhysicsWorld::Observer() {
  static TransformRelay relay;
  return relay;
}

// ---- registration ----

void PhysicsWorld::addBody(Rigidbody2D* rb) {
  rb->order_ = nextOrder_++;
  int depth = 0;
  for (GameObject* g = rb->gameObject().parent(); g; g = g->parent()) ++depth;
  rb->depth_ = depth;
  // Bodies are kept with parents before children, and in order of registration at equal depth:
  // depth 0 with order 5 comes before depth 1 with order 2.
  auto it = std::upper_bound(bodies_.begin(), bodies_.end(), rb, [](const Rigidbody2D* a, const Rigidbody2D* b) {
    return a->depth_ != b->depth_ ? a->depth_ < b->depth_ : a->order_ < b->order_;
  });
  bodies_.insert(it, rb);
}

void PhysicsWorld::removeBody(Rigidbody2D* rb) {
  auto it = std::find(bodies_.begin(), bodies_.end(), rb);
  if (it != bodies_.end()) bodies_.erase(it);
  forget(rb);
}

// Depths are counted afresh because a change of parent makes the stored ones stale;
// onTransformChange clears bodiesSorted_ for this.
void PhysicsWorld::sortBodies() {
  for (Rigidbody2D* rb : bodies_) {
    int depth = 0;
    for (GameObject* g = rb->gameObject().parent(); g; g = g->parent()) ++depth;
    rb->depth_ = depth;
  }
  std::stable_sort(bodies_.begin(), bodies_.end(), [](const Rigidbody2D* a, const Rigidbody2D* b) {
    return a->depth_ != b->depth_ ? a->depth_ < b->depth_ : a->order_ < b->order_;
  });
  bodiesSorted_ = true;
}

void PhysicsWorld::queueAttach(Collider2D* c) {
  if (c->queued_) return;
  c->queued_ = true;
  attachQueue_.push_back(c);
}

void PhysicsWorld::unqueueAttach(Collider2D* c) {
  if (!c->queued_) return;
  c->queued_ = false;
  NullOut(attachQueue_, c);
}

void PhysicsWorld::queueJoint(Joint2D* j) {
  if (j->queued_) return;
  j->queued_ = true;
  jointQueue_.push_back(j);
}

void PhysicsWorld::unqueueJoint(Joint2D* j) {
  if (!j->queued_) return;
  j->queued_ = false;
  NullOut(jointQueue_, j);
}

void PhysicsWorld::watchJoint(Joint2D* j) {
  if (j->watchSlot_ >= 0) return;
  j->watchSlot_ = static_cast<int32_t>(watchedJoints_.size());
  watchedJoints_.push_back(j);
}

void PhysicsWorld::unwatchJoint(Joint2D* j) {
  if (j->watchSlot_ < 0) return;
  size_t i = static_cast<size_t>(j->watchSlot_);
  watchedJoints_.erase(watchedJoints_.begin() + static_cast<std::ptrdiff_t>(i));
  // The erase moves later joints down by one, so their slots are rewritten: removing slot 1 of 0
  // to 3 turns 2 and 3 into 1 and 2.
  for (size_t k = i; k < watchedJoints_.size(); ++k) watchedJoints_[k]->watchSlot_ = static_cast<int32_t>(k);
  j->watchSlot_ = -1;
}

void PhysicsWorld::addEffector(Effector2D* e) {
  if (e->slot_ >= 0) return;
  e->slot_ = static_cast<int32_t>(effectors_.size());
  effectors_.push_back(e);
}

void PhysicsWorld::removeEffector(Effector2D* e) {
  if (e->slot_ < 0) return;
  effectors_.erase(effectors_.begin() + e->slot_);
  for (size_t k = 0; k < effectors_.size(); ++k) effectors_[k]->slot_ = static_cast<int32_t>(k);
  e->slot_ = -1;
}

void PhysicsWorld::queueBodyPose(Rigidbody2D* rb) {
  if (rb->posePending_) return;
  rb->posePending_ = true;
  bodyPoses_.push_back(rb);
}

void PhysicsWorld::queueColliderPose(Collider2D* c) {
  if (c->posePending_) return;
  c->posePending_ = true;
  colliderPoses_.push_back(c);
}

void PhysicsWorld::queueMove(Rigidbody2D* rb) {
  // Moves have no queued flag of their own, so the list is searched to keep each body in it once.
  for (Rigidbody2D* m : moves_)
    if (m == rb) return;
  moves_.push_back(rb);
}

void PhysicsWorld::markMassDirty(Rigidbody2D* rb) {
  if (rb->massDirty_) return;
  rb->massDirty_ = true;
  massDirty_.push_back(rb);
}

void PhysicsWorld::forget(Collider2D* c) {
  unqueueAttach(c);
  if (c->posePending_) {
    c->posePending_ = false;
    NullOut(colliderPoses_, c);
  }
}

// Removes the body from every queue that may hold its pointer, so Flush does not call into a body
// that is gone.
void PhysicsWorld::forget(Rigidbody2D* rb) {
  if (rb->posePending_) {
    rb->posePending_ = false;
    NullOut(bodyPoses_, rb);
  }
  if (rb->massDirty_) {
    rb->massDirty_ = false;
    NullOut(massDirty_, rb);
  }
  NullOut(moves_, rb);
  rb->movePending_ = rb->moveRotPending_ = false;
}

void PhysicsWorld::RefilterAll() {
  // Refilter marks the existing contacts, and Box2D asks ShouldCollide about them again in its
  // next step.
  for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext())
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) f->Refilter();
}

// ---- scene changes ----

void PhysicsWorld::onTransformChange(Transform& t, TransformObserver::Change what) {
  if (writing_) return;
  using Change = TransformObserver::Change;
  GameObject& go = t.gameObject();
  for (size_t i = 0; i < go.componentCount(); ++i) {
    Component& comp = go.componentAt(i);
    if (auto* rb = GameObject::As<Rigidbody2D>(&comp)) {
      // Without a Box2D body there is no pose to correct.
      if (!rb->body_) continue;
      if (what != Change::Layer) queueBodyPose(rb);
      if (what == Change::Parent) bodiesSorted_ = false;
    } else if (auto* c = GameObject::As<Collider2D>(&comp)) {
      // A collider neither attached nor waiting to be has nothing to update. One that is only
      // queued needs no pose entry, since attach is still to come.
      if (!c->b2body_ && !c->queued_) continue;
      switch (what) {
        case Change::Pose:
          if (c->b2body_) queueColliderPose(c);
          break;
        case Change::Parent:
          c->markShapeDirty();  // its body may be another one now
          break;
        case Change::Layer:
          c->applyFilterAndEffector();
          break;
      }
    } else if (auto* j = GameObject::As<Joint2D>(&comp)) {
      if (what == Change::Parent) j->markDirty();
    }
  }
}

void PhysicsWorld::Flush() {
  // Box2D's world must not be altered during a step, so the queues keep their work for a later
  // Flush.
  if (world_->IsLocked()) return;
  // The order matters: bodies take their poses first, then colliders, then new fixtures are
  // attached, masses follow the fixtures, and joints come last because they connect bodies. Each
  // loop reads the size again, so entries added on the way are handled too, and flags are cleared
  // before the call so that it can queue the same item again.
  for (size_t i = 0; i < bodyPoses_.size(); ++i) {
    Rigidbody2D* rb = bodyPoses_[i];
    if (!rb) continue;
    rb->posePending_ = false;
    rb->teleportToTransform();
  }
  bodyPoses_.clear();
  for (size_t i = 0; i < colliderPoses_.size(); ++i) {
    Collider2D* c = colliderPoses_[i];
    if (!c) continue;
    c->posePending_ = false;
    c->poseChanged();
  }
  colliderPoses_.clear();
  for (size_t i = 0; i < attachQueue_.size(); ++i) {
    Collider2D* c = attachQueue_[i];
    if (!c) continue;
    c->queued_ = false;
    c->attach();
  }
  attachQueue_.clear();
  for (size_t i = 0; i < massDirty_.size(); ++i) {
    Rigidbody2D* rb = massDirty_[i];
    if (!rb) continue;
    rb->massDirty_ = false;
    rb->refreshMass();
  }
  massDirty_.clear();
  if (!jointQueue_.empty()) {
    // Joints that cannot be made yet stay queued, packed to the front. From [A, null, B, C], with
    // only A made, B and C move to 0 and 1 and the size becomes 2.
    size_t keep = 0;
    for (size_t i = 0; i < jointQueue_.size(); ++i) {
      Joint2D* j = jointQueue_[i];
      if (!j) continue;
      if (j->tryCreate()) j->queued_ = false;
      else jointQueue_[keep++] = j;
    }
    jointQueue_.resize(keep);
  }
}

// Box2D destroyed a joint along with one of its bodies: an active joint that
// has not broken waits in the queue to be made again.
void PhysicsWorld::SayGoodbye(b2Joint* joint) {
  auto* j = reinterpret_cast<Joint2D*>(joint->GetUserData().pointer);
  if (!j) return;
  // Box2D frees the joint after this call, so the pointer must be dropped now.
  j->joint_ = nullptr;
  unwatchJoint(j);
  if (!j->broken_ && j->isActiveAndEnabled()) queueJoint(j);
}

}  // namespace engine
