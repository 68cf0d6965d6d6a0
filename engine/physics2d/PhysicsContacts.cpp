// Contact dispatch: the layer filter, contact pairs kept from Box2D's
// begin/end callbacks, one-way platforms, and the enter/stay/exit events
// delivered to scripts after each step.
#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Effector2D.h"
#include "engine/physics2d/PhysicsWorld.h"
#include "engine/physics2d/PlatformEffector2D.h"
#include "engine/physics2d/Rigidbody2D.h"

namespace engine {

// ---- contacts ----

bool PhysicsWorld::ShouldCollide(b2Fixture* fa, b2Fixture* fb) {
  // The first of three sources decides: a's effector mask, then b's, then the layer matrix. An
  // effector mask replaces the matrix, and when both sides have one, b's is not read. With a
  // colliderMask_ of 0x100 the pair collides if the other collider is on layer 8 (0x100 >> 8 is 1)
  // and not if it is on layer 9.
  Collider2D* a = ColliderOf(fa);
  Collider2D* b = ColliderOf(fb);
  // A fixture with no collider behind it is not filtered by layer.
  if (!a || !b) return true;
  if (a->usedByEffector_ && a->effector_ && a->effector_->useColliderMask_)
    return (a->effector_->colliderMask_ >> b->layer_) & 1u;
  if (b->usedByEffector_ && b->effector_ && b->effector_->useColliderMask_)
    return (b->effector_->colliderMask_ >> a->layer_) & 1u;
  return (PhysicsSettings::Get().matrix[a->layer_] >> b->layer_) & 1u;
}

// One Pair stands for two colliders however many fixtures of theirs touch. The key puts the
// smaller instance id first, so ids (7, 3) and (3, 7) find the same entry. Without create, an
// unknown pair gives null.
PhysicsWorld::Pair* PhysicsWorld::findPair(Collider2D* a, Collider2D* b, bool create) {
  uint64_t ia = a->instanceId(), ib = b->instanceId();
  PairKey key{std::min(ia, ib), std::max(ia, ib)};
  auto it = pairIndex_.find(key);
  if (it != pairIndex_.end()) return &pairs_[it->second];
  if (!create) return nullptr;
  uint32_t index;
  if (!freePairs_.empty()) {
    index = freePairs_.back();
    freePairs_.pop_back();
  } else {
    index = static_cast<uint32_t>(pairs_.size());
    pairs_.emplace_back();
  }
  Pair& p = pairs_[index];
  // p.a is the collider with the smaller id, not necessarily the one owning fixture A. Code that
  // works from a b2Contact must therefore compare before it uses a side or a normal.
  if (ia > ib) std::swap(a, b);
  p.key = key;
  p.a = a;
  p.b = b;
  p.refA.reset(a);
  p.refB.reset(b);
  // A reused slot still holds its former pair's state, so it is reset here; BeginContact sets
  // trigger.
  p.contacts.clear();
  p.touching = false;
  p.beganInStep = false;
  p.live = true;
  pairIndex_.emplace(key, index);
  return &p;
}

// The slot is kept for reuse rather than erased, so the indices stored in pairIndex_ for other
// pairs stay valid. live tells collectEvents to pass over it meanwhile.
void PhysicsWorld::releasePair(uint32_t index) {
  Pair& p = pairs_[index];
  pairIndex_.erase(p.key);
  p.live = false;
  p.refA.reset();
  p.refB.reset();
  freePairs_.push_back(index);
}

namespace {
b2Vec2 PointVelocity(const b2Body* b, const b2Vec2& p) { return b->GetLinearVelocityFromWorldPoint(p); }
}  // namespace

void PhysicsWorld::BeginContact(b2Contact* contact) {
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  Collider2D* ca = ColliderOf(fa);
  Collider2D* cb = ColliderOf(fb);
  if (!ca || !cb) return;
  Pair* p = findPair(ca, cb, true);
  // One sensor fixture is enough to make the whole pair a trigger pair.
  p->trigger = fa->IsSensor() || fb->IsSensor();
  bool first = p->contacts.empty();
  p->contacts.push_back(contact);
  p->beganInStep = true;
  // Only the first contact of a pair that was not touching records the velocity, so further
  // fixtures meeting in the same step do not overwrite it. It is a's velocity relative to b: a box
  // as p.a falling at (0, -5) onto still ground gives (0, -5).
  if (first && !p->touching && !p->trigger) {
    // Velocities are still those before the impact is solved.
    b2WorldManifold wm;
    contact->GetWorldManifold(&wm);
    b2Vec2 pt = contact->GetManifold()->pointCount > 0 ? wm.points[0] : fa->GetBody()->GetWorldCenter();
    const b2Body* ba = p->a == ca ? fa->GetBody() : fb->GetBody();
    const b2Body* bb = p->a == ca ? fb->GetBody() : fa->GetBody();
    p->enterVelocity = FromB2(PointVelocity(ba, pt) - PointVelocity(bb, pt));
  }
}

void PhysicsWorld::EndContact(b2Contact* contact) {
  // Box2D may give a destroyed contact's memory to a new one. A pointer left in this list would
  // make PreSolve disable that unrelated contact. Order does not matter here, so the last entry
  // fills the gap.
  for (size_t i = 0; i < disabledContacts_.size(); ++i)
    if (disabledContacts_[i] == contact) {
      disabledContacts_[i] = disabledContacts_.back();
      disabledContacts_.pop_back();
      break;
    }
  Collider2D* ca = ColliderOf(contact->GetFixtureA());
  Collider2D* cb = ColliderOf(contact->GetFixtureB());
  if (!ca || !cb) return;
  Pair* p = findPair(ca, cb, false);
  if (!p) return;
  auto it = std::find(p->contacts.begin(), p->contacts.end(), contact);
  // The pair itself stays even when this was its last contact: collectEvents still needs it to
  // report the exit, and releases it afterwards.
  if (it != p->contacts.end()) p->contacts.erase(it);
}

// Lets colliders pass one-way platforms. Box2D enables a contact again before each PreSolve, so a
// refusal has to be repeated every step. disabledContacts_ remembers it until EndContact, so a
// collider halfway through is not caught when the normal turns in the platform's favour.
void PhysicsWorld::PreSolve(b2Contact* contact, const b2Manifold*) {
  Collider2D* ca = ColliderOf(contact->GetFixtureA());
  Collider2D* cb = ColliderOf(contact->GetFixtureB());
  if (!ca || !cb) return;
  // Either collider, or both, may be a platform; the first side that refuses the contact settles
  // it.
  for (int side = 0; side < 2; ++side) {
    Collider2D* plat = side == 0 ? ca : cb;
    Collider2D* other = side == 0 ? cb : ca;
    if (!plat->usedByEffector_ || !plat->effector_ || plat->effector_->kind() != Effector2D::Kind::Platform) continue;
    auto* pe = static_cast<PlatformEffector2D*>(plat->effector_);
    if (!pe->useOneWay() || !pe->affectsLayer(plat->layer_, other->layer_)) continue;
    if (std::find(disabledContacts_.begin(), disabledContacts_.end(), contact) != disabledContacts_.end()) {
      contact->SetEnabled(false);
      return;
    }
    // The contact normal (from A to B) without the contact points.
    const b2Manifold* m = contact->GetManifold();
    const b2Body* ba = contact->GetFixtureA()->GetBody();
    const b2Body* bb = contact->GetFixtureB()->GetBody();
    b2Vec2 nb;
    switch (m->type) {
      case b2Manifold::e_circles:
        // For two circles the manifold stores only their centres, each local to its own body, so
        // the normal is the line between them. Coinciding centres have no direction and get (1,
        // 0).
        nb = b2Mul(bb->GetTransform(), m->points[0].localPoint) - b2Mul(ba->GetTransform(), m->localPoint);
        if (nb.Normalize() < b2_epsilon) nb.Set(1, 0);
        break;
      case b2Manifold::e_faceA: nb = b2Mul(ba->GetTransform().q, m->localNormal); break;
      // For a face of B the stored normal points out of B, so it is negated to run from A to B
      // like the other cases.
      default: nb = -b2Mul(bb->GetTransform().q, m->localNormal); break;
    }
    Vec2 n = FromB2(nb);
    if (side == 1) n = -n;  // from the platform towards the other collider
    // With stepUp (0, 1) and stepCosHalfArc 0, a collider on top has n (0, 1), dot 1, and is held;
    // one coming from below has dot -1 and passes. The 1e-4 margin puts a normal right on the edge
    // outside the arc: a purely sideways hit has dot 0, which is below 0.0001, and passes too.
    if (Vec2::Dot(n, pe->stepUp) < pe->stepCosHalfArc + 1e-4f) {
      contact->SetEnabled(false);
      disabledContacts_.push_back(contact);
      return;
    }
  }
}

// ---- callbacks ----

// Kept per collider until a component, an object or a parent changes (all
// move the hierarchy version) or the collider moves to another body.
bool PhysicsWorld::HasListeners(Collider2D* c, uint32_t hook) {
  const uint64_t version = GameObject::hierarchyVersion();
  if (c->listenersAt_ != version || c->listenersBody_ != c->body_) {
    uint32_t hooks = 0;
    // Both hooks are gathered in one pass, so one cached value answers either question. Disabled
    // components count as well, because Deliver checks for enabled ones at the time of the call.
    auto collect = [&hooks](GameObject& g) {
      for (size_t i = 0; i < g.componentCount(); ++i) {
        const ComponentType& t = g.componentAt(i).type();
        if (t.has(HookCollision)) hooks |= HookCollision;
        if (t.has(HookTrigger)) hooks |= HookTrigger;
      }
    };
    GameObject& g = c->gameObject();
    collect(g);
    Rigidbody2D* rb = c->body_;
    // These are the same two objects that Deliver visits; a body on the collider's own object is
    // not scanned twice.
    if (rb && &rb->gameObject() != &g) collect(rb->gameObject());
    c->listenerHooks_ = hooks;
    c->listenersAt_ = version;
    c->listenersBody_ = rb;
  }
  return (c->listenerHooks_ & hook) != 0;
}

// Fills the collision as p.a receives it, with p.b as the other collider; Deliver mirrors it for
// p.b.
void PhysicsWorld::fillCollision(const Pair& p, Collision2D& out, bool entering) const {
  out.collider_ = p.b;
  out.otherCollider_ = p.a;
  out.rigidbody_ = p.b->body_;
  out.otherRigidbody_ = p.a->body_;
  out.contactCount_ = 0;
  b2Vec2 firstPoint(0, 0);
  for (b2Contact* k : p.contacts) {
    // Contacts refused by a one-way platform contribute no points.
    if (!k->IsEnabled()) continue;
    const b2Manifold* m = k->GetManifold();
    b2WorldManifold wm;
    k->GetWorldManifold(&wm);
    // Box2D's normal runs from fixture A to B; ours from the other (b) to the receiver (a).
    b2Vec2 n = ColliderOf(k->GetFixtureA()) == p.a ? -wm.normal : wm.normal;
    // The limit applies to the whole pair, so points beyond kMaxContacts are dropped, whichever
    // contact they come from.
    for (int i = 0; i < m->pointCount && out.contactCount_ < Collision2D::kMaxContacts; ++i) {
      ContactPoint2D& cp = out.contacts_[out.contactCount_++];
      cp.point = FromB2(wm.points[i]);
      cp.normal = FromB2(n);
      cp.separation = wm.separations[i];
      cp.normalImpulse = m->points[i].normalImpulse;
      cp.tangentImpulse = m->points[i].tangentImpulse;
      if (out.contactCount_ == 1) firstPoint = wm.points[i];
    }
  }
  // By now the step has solved the impact and changed the velocities, so an enter uses the value
  // saved by BeginContact. Otherwise the current velocities at the first contact point are used, a
  // missing body counting as still.
  if (entering) {
    out.relativeVelocity_ = p.enterVelocity;
  } else {
    b2Body* ba = p.a->b2body_;
    b2Body* bb = p.b->b2body_;
    b2Vec2 va = ba ? PointVelocity(ba, firstPoint) : b2Vec2(0, 0);
    b2Vec2 vb = bb ? PointVelocity(bb, firstPoint) : b2Vec2(0, 0);
    out.relativeVelocity_ = FromB2(va - vb);
  }
}

// Turns the pairs' state after a step into events by comparing touching, the last reported state,
// with now. Callbacks do not run here; dispatchEvents delivers the list later.
void PhysicsWorld::collectEvents() {
  events_.clear();
  for (uint32_t i = 0; i < pairs_.size(); ++i) {
    Pair& p = pairs_[i];
    if (!p.live) continue;
    // With either collider gone, p.a and p.b must not be read. Such a pair yields no event and is
    // released once its contacts are gone.
    bool alive = p.refA && p.refB;
    bool now = false;
    if (alive)
      for (b2Contact* k : p.contacts)
        if (p.trigger || k->IsEnabled()) {
          now = true;
          break;
        }
    Event::Kind kinds[2];
    int count = 0;
    if (now && !p.touching) {
      kinds[count++] = Event::Enter;
    } else if (now) {
      const b2Body* ba = p.a->b2body_;
      const b2Body* bb = p.b->b2body_;
      // A touching pair whose bodies are both asleep gets no stay events.
      if ((ba && ba->IsAwake()) || (bb && bb->IsAwake())) kinds[count++] = Event::Stay;
    } else if (p.touching) {
      kinds[count++] = Event::Exit;
    } else if (alive && p.trigger && p.beganInStep) {
      kinds[count++] = Event::Enter;  // went in and out within one step
      kinds[count++] = Event::Exit;
    }
    bool wasTouching = p.touching;
    // The state advances even when nobody listens, so a listener added during a contact gets stay
    // events, not a late enter.
    p.touching = now;
    p.beganInStep = false;
    if (count > 0 && alive) {
      uint32_t hook = p.trigger ? HookTrigger : HookCollision;
      if (HasListeners(p.a, hook) || HasListeners(p.b, hook)) {
        for (int k = 0; k < count; ++k) {
          events_.emplace_back();
          Event& e = events_.back();
          e.kind = kinds[k];
          e.trigger = p.trigger;
          e.a = p.refA;
          e.b = p.refB;
          if (!p.trigger) fillCollision(p, e.collision, kinds[k] == Event::Enter && !wasTouching);
        }
      }
    }
    // Releasing inside the loop is fine because no slot moves.
    if (p.contacts.empty() && !p.touching) releasePair(i);
  }
}

// Calls the receiver's own object first, then its body's object if that is another one. Callbacks
// may destroy objects or change component lists, so the target, the count and both colliders are
// checked again before each call.
void PhysicsWorld::Deliver(Collider2D* receiver, const Event& e, bool mirrored) {
  uint32_t hook = e.trigger ? HookTrigger : HookCollision;
  Collision2D collision;
  if (!e.trigger) collision = mirrored ? e.collision.Mirrored() : e.collision;
  const Ref<Collider2D>& mine = mirrored ? e.b : e.a;
  const Ref<Collider2D>& theirs = mirrored ? e.a : e.b;
  GameObject* first = &receiver->gameObject();
  Rigidbody2D* rb = receiver->attachedRigidbody();
  Ref<GameObject> second(rb && &rb->gameObject() != first ? &rb->gameObject() : nullptr);
  Ref<GameObject> targets[2] = {Ref<GameObject>(first), second};
  for (const Ref<GameObject>& target : targets) {
    for (size_t i = 0; target && i < target->componentCount(); ++i) {
      if (!mine || !theirs) return;
      Component& c = target->componentAt(i);
      if (!c.type().has(static_cast<Hook>(hook)) || !c.isActiveAndEnabled()) continue;
      try {
        if (e.trigger) {
          Collider2D& other = *theirs.get();
          switch (e.kind) {
            case Event::Enter: c.OnTriggerEnter2D(other); break;
            case Event::Stay: c.OnTriggerStay2D(other); break;
            case Event::Exit: c.OnTriggerExit2D(other); break;
          }
        } else {
          switch (e.kind) {
            case Event::Enter: c.OnCollisionEnter2D(collision); break;
            case Event::Stay: c.OnCollisionStay2D(collision); break;
            case Event::Exit: c.OnCollisionExit2D(collision); break;
          }
        }
      } catch (const std::exception& ex) {
        Log::Error(c.type().name() + " contact callback failed: " + ex.what());
      }
    }
  }
}

void PhysicsWorld::dispatchEvents() {
  for (size_t i = 0; i < events_.size(); ++i) {
    // Deliver takes the event by reference, so it works on a copy that callbacks changing events_
    // cannot disturb.
    Event e = events_[i];
    if (Collider2D* a = e.a.get(); a && e.b) Deliver(a, e, false);
    // Both references are read again, since the first delivery may have destroyed either collider.
    if (Collider2D* b = e.b.get(); b && e.a) Deliver(b, e, true);
  }
  events_.clear();
}

// ---- Collision2D ----

GameObject* Collision2D::gameObject() const { return collider_ ? &collider_->gameObject() : nullptr; }
Transform* Collision2D::transform() const { return collider_ ? &collider_->transform() : nullptr; }

// The same contact seen from the other side: a normal (0, 1) becomes (0, -1) and a relative
// velocity (0, -5) becomes (0, 5). Points, separations and impulses stay as they are.
Collision2D Collision2D::Mirrored() const {
  Collision2D m = *this;
  std::swap(m.collider_, m.otherCollider_);
  std::swap(m.rigidbody_, m.otherRigidbody_);
  m.relativeVelocity_ = -relativeVelocity_;
  for (int i = 0; i < contactCount_; ++i) m.contacts_[i].normal = -contacts_[i].normal;
  return m;
}

}  // namespace engine
